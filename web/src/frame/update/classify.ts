// Sorts an updater failure message into the kind the student is told about. The first row with a
// fragment inside the lower-cased message decides. "tar" and "zip" count only as whole words, so
// that "start", "target" or "restart" are not taken for an archive failure.
import type { Failure } from "./model";

type Fragment = string | RegExp;

const word = (w: string) => new RegExp(`(?:^|[^a-z0-9])${w}(?:[^a-z0-9]|$)`);

const ROWS: ReadonlyArray<readonly [Failure, readonly Fragment[]]> = [
  [
    "signature",
    ["signature", "minisign", "different key", "public key", "signature algorithm", "not supported by this implementation"],
  ],
  ["unconfigured", ["does not have any endpoints", "secure protocol", "insecure"]],
  ["unsupported", ["unsupported os", "unsupported application architecture", "expected one of"]],
  ["unreachable", ["valid release json", "could not fetch"]],
  [
    "manifest",
    [
      "was not found in the response",
      "fallback platforms",
      "missing field",
      "expected value",
      "invalid type",
      "semver",
      "deserialize",
      "parse",
    ],
  ],
  [
    "unreachable",
    [
      "network",
      "sending request",
      "connect",
      "connection",
      "dns",
      "resolve",
      "timed out",
      "timeout",
      "offline",
      "certificate",
      "tls",
      "socket",
      "unreachable",
      "refused",
    ],
  ],
  ["location", ["cross-device link", "os error 18"]],
  [
    "install",
    [
      "install",
      "extract",
      word("zip"),
      word("tar"),
      "permission denied",
      "read-only",
      "temp director",
      "not found in the archive",
      "updater binary format",
      "authentication",
    ],
  ],
];

export function classifyFailure(message: string | null | undefined): Failure {
  const m = (message ?? "").toLowerCase();
  if (m === "") return "unknown";
  for (const [failure, fragments] of ROWS) {
    if (fragments.some((f) => (typeof f === "string" ? m.includes(f) : f.test(m)))) return failure;
  }
  return "unknown";
}
