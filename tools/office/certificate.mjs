// A certificate for the stand-in's HTTPS mode, made with openssl when a test needs it: a throw-away
// authority and a server certificate it signs for the given host names (and the loopback addresses). Only
// a client told to trust that authority's file accepts it. The control API is reached as localhost.
//
//   node tools/office/certificate.mjs DIR [HOST...]
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const openssl = (args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });

// Writes ca.pem, cert.pem and key.pem into `dir` (private keys mode 0600); answers their paths.
export function makeCertificate(dir, hosts = ["localhost"]) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const file = (name) => join(dir, name);
  const names = [...new Set([...hosts, "localhost"])].map((h) => `DNS:${h}`).concat("IP:127.0.0.1", "IP:::1").join(",");
  const key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(["req", "-x509", ...key, "-keyout", file("ca-key.pem"), "-out", file("ca.pem"), "-days", "2",
    "-subj", "/CN=Durnavel test authority", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign"]);
  openssl(["req", "-new", ...key, "-keyout", file("key.pem"), "-out", file("cert.csr"), "-subj", `/CN=${hosts[0]}`]);
  writeFileSync(
    file("cert.ext"),
    `subjectAltName=${names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`,
  );
  openssl(["x509", "-req", "-in", file("cert.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca-key.pem"),
    "-CAcreateserial", "-out", file("cert.pem"), "-days", "2", "-extfile", file("cert.ext")]);
  return { ca: file("ca.pem"), cert: file("cert.pem"), key: file("key.pem") };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, ...hosts] = process.argv.slice(2);
  if (!dir) {
    console.error("usage: certificate.mjs DIR [HOST...]");
    process.exit(2);
  }
  console.log(JSON.stringify(makeCertificate(dir, hosts.length ? hosts : undefined)));
}
