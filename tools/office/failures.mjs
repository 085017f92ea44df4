// Scripted answers that replace what an endpoint would do, for tests and demonstrations of failure paths:
// a status with a JSON body, a body that is not JSON or none at all, a delay before the normal answer, or
// no answer ever. An endpoint is named by its method and route as the service table writes it
// ("POST /devices/claim", "PATCH /devices/:id"); "*" matches every endpoint.

const KINDS = ["status", "body", "raw", "delayMs", "hang", "times", "endpoint"];

// Checks a script sent to the control API; answers the normalised script or throws a text.
export function parseScript(input, knownEndpoints) {
  if (!input || typeof input !== "object" || Array.isArray(input)) throw "a script is a JSON object";
  const unknown = Object.keys(input).filter((key) => !KINDS.includes(key));
  if (unknown.length) throw `unknown script fields: ${unknown.join(", ")}`;
  const { endpoint, status, body, raw, delayMs = 0, hang = false, times = null } = input;
  if (endpoint !== "*" && !knownEndpoints.includes(endpoint)) throw `unknown endpoint: ${endpoint}`;
  if (status !== undefined && !(Number.isInteger(status) && status >= 200 && status <= 599))
    throw "status must be an HTTP status number";
  if (body !== undefined && raw !== undefined) throw "give body or raw, not both";
  if ((body !== undefined || raw !== undefined) && status === undefined) throw "a body needs a status";
  if (raw !== undefined && typeof raw !== "string") throw "raw must be a text";
  if (!(Number.isFinite(delayMs) && delayMs >= 0)) throw "delayMs must be a number of milliseconds";
  if (typeof hang !== "boolean") throw "hang must be true or false";
  if (times !== null && !(Number.isInteger(times) && times > 0)) throw "times must be a positive whole number";
  if (status === undefined && !hang && delayMs === 0) throw "the script changes nothing";
  return { endpoint, status, body, raw, delayMs, hang, times };
}

export class FailureScripts {
  constructor() {
    this.scripts = [];
  }

  add(script) {
    this.scripts.push({ ...script });
  }

  clear() {
    this.scripts = [];
  }

  // The first script that applies to the endpoint, spending one of its times; null when none does.
  take(endpoint) {
    const index = this.scripts.findIndex((s) => s.endpoint === endpoint || s.endpoint === "*");
    if (index < 0) return null;
    const script = this.scripts[index];
    if (script.times !== null && --script.times === 0) this.scripts.splice(index, 1);
    return script;
  }

  list() {
    return this.scripts.map((s) => ({ ...s }));
  }
}
