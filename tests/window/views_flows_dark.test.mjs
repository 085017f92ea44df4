// The views' flows against the office in the dark colour scheme.
import { flowsTest } from "./views_flows.mjs";

flowsTest("dark");
