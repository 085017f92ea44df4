// The one call of the native folder listing: how its answer travels and is read lives in the status
// folder's folderListing (the compact form read from the page's own scheme, first screen first).
export { listFolder } from "../../../status/folderListing";
