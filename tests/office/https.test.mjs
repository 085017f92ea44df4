// The stand-in's HTTPS mode: it serves the service and the control API with the certificate it is given,
// trusted by a client that trusts the test authority and by no other.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { makeCertificate } from "../../tools/office/certificate.mjs";
import { DEMO, startOffice, tempDir } from "./stand_in.mjs";

const dirs = [];
let office;
after(async () => {
  await office?.stop();
  dirs.forEach((d) => d.remove());
});

test("over HTTPS the service answers a client that trusts the test authority, and no other", async () => {
  const state = tempDir();
  const certificates = tempDir("durnavel-office-tls-");
  dirs.push(state, certificates);
  office = await startOffice({ state: state.path, tls: makeCertificate(certificates.path, ["office.durnavel.test"]) });
  assert.match(office.output(), /listening on https:\/\/localhost:\d+\/api\/v2/);

  const { accessToken } = await office.signIn(DEMO);
  assert.equal((await office.api("/devices/server-identity", { bearer: accessToken.value })).status, 200);
  assert.equal((await office.control("/log")).status, 200);

  // The system's store does not know the authority; plain HTTP on the same port gets no answer.
  await assert.rejects(fetch(`https://localhost:${office.port}/api/v2/settings`), (error) => {
    assert.equal(error.cause?.code, "UNABLE_TO_VERIFY_LEAF_SIGNATURE");
    return true;
  });
  await assert.rejects(fetch(`http://localhost:${office.port}/api/v2/settings`, { signal: AbortSignal.timeout(5000) }));
});
