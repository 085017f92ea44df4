// What the big-folder benches share: one application driven through WebKitWebDriver, signed in and set up on
// its main screen with the engine's index of client folders of the given sizes complete, and the page's own
// listing code (ui/src/status/folderListing.ts) put into the page so that a bench can call it as the view does.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { appPid, invokeFromPage, launch, makeHome, removeHomeAndEngines, waitFor, waitForAppExit } from "../tests/window/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const clientName = (files) => `F${files}`;

// Mixed names, most plain, some accented, as in a real client folder.
const fileName = (i) => `${i % 10 === 0 ? "Factura àrea" : "Document"} ${String(i).padStart(6, "0")}.pdf`;

export async function setUp(sizes) {
  const home = makeHome();
  const folder = path.join(home.root, "EMPRESES");
  for (const files of sizes) {
    const dir = path.join(folder, clientName(files));
    mkdirSync(dir, { recursive: true });
    for (let i = 0; i < files; i++) writeFileSync(path.join(dir, fileName(i)), "x");
  }
  const app = await launch({ home });
  const { driver } = app;
  // A listing of 100,000 files on a loaded machine outlasts WebDriver's 30 s script limit.
  await driver.manage().setTimeouts({ script: 600_000 });
  const call = async (name, args) => {
    const answer = await invokeFromPage(driver, name, args);
    if (!answer.ok) throw new Error(`${name}: ${answer.value}`);
    return answer.value;
  };
  await call("st_ensure_running");
  const myId = await call("st_my_id");
  await call("st_upsert_folder", { folderId: "empreses", label: "EMPRESES", path: folder, serverDeviceId: myId });
  // The listing reads the engine's need lists, which hold nothing here (no peer), whether or not its first
  // scan is over; the scan's load on the machine is what is waited out, up to a limit.
  const scanned = await waitFor(
    async () => (await invokeFromPage(driver, "st_folder_status", { folderId: "empreses" })).value?.state === "idle",
    Number(process.env.BENCH_SCAN_WAIT_MS ?? 240_000),
    "the engine's first scan",
  ).then(
    () => true,
    () => false,
  );
  if (!scanned) console.log("note: the engine was still scanning when the rounds began");
  const record = { folderId: "empreses", folderLabel: "EMPRESES", serverDeviceId: myId, path: folder, deviceName: "pc" };
  await call("tokens_save", {
    json: JSON.stringify({
      accessToken: { token: "a", expiration: "2030-01-01T00:00:00Z" },
      refreshToken: { token: "r", expiration: "2030-02-01T00:00:00Z" },
    }),
  });
  await driver.executeScript(
    "localStorage.setItem('durnavel-sync.setup', arguments[0]); localStorage.removeItem('durnavel-sync.view'); location.reload()",
    JSON.stringify(record),
  );
  await waitFor(
    async () => driver.executeScript("return !!document.querySelector('.sidebar-clients .nav-item')").catch(() => false),
    120_000,
    "the client list",
  );
  await driver.executeScript(pageListingScript());
  return {
    home,
    driver,
    dir: (files) => path.join(folder, clientName(files)),
    async close() {
      const pid = appPid(home);
      if (pid) {
        process.kill(pid, "SIGTERM");
        await waitForAppExit(home).catch(() => {});
      }
      await app.close();
      // The engine outlives the application (a later start adopts it): with the big folders' index it
      // would keep a core busy after the bench.
      removeHomeAndEngines(home);
    },
  };
}

// The page's listing module, its types stripped, as window.__listFolder. Of its import, the command channel,
// only the read over the page's own scheme is used inside the application's window: given here as the
// channel gives it.
function pageListingScript() {
  const require = createRequire(path.join(here, "../ui/package.json"));
  const ts = require("typescript");
  const source = readFileSync(path.join(here, "../ui/src/status/folderListing.ts"), "utf8");
  const js = ts.transpileModule(source, { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext } }).outputText;
  const body = js.replace(/^import .*$/gm, "").replace(/^export /gm, "");
  const channel = `
    const invoke = () => Promise.reject(new Error("no channel"));
    const inNativeWindow = () => true;
    const invokeRead = async (name, args) => {
      const response = await fetch("/read/" + name + "?" + encodeURIComponent(JSON.stringify(args)), { cache: "no-store" });
      if (!response.ok) throw new Error(name + ": " + (await response.text()));
      return response;
    };`;
  return `${channel} ${body}; window.__listFolder = listFolder;`;
}
