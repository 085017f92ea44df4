// The views' flows against the office in the light colour scheme.
import { flowsTest } from "./views_flows.mjs";

flowsTest("light");
