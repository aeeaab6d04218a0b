import { describe, expect, it } from "vitest";
import { classifyFailure } from "./classify";

describe("failure classification", () => {
  it.each([
    ["", "unknown"],
    ["Signature verification failed", "signature"],
    ["the signature was made with a different key (A) than the public key (B)", "signature"],
    ["The signature algorithm is not supported by this implementation", "signature"],
    ["the public key is not a minisign public key", "signature"],
    ["the updater does not have any endpoints set", "unconfigured"],
    ["the update endpoint http://x/latest.json does not use a secure protocol (https)", "unconfigured"],
    ["Unsupported OS, expected one of linux, windows", "unsupported"],
    ["could not fetch a valid release JSON from the update server (status 404)", "unreachable"],
    ["could not fetch the update manifest: timed out", "unreachable"],
    ["could not fetch the update archive: Couldn't connect to server", "unreachable"],
    ["the platform `linux-x86_64` was not found in the response `platforms` object", "manifest"],
    ["the update manifest is missing field `version`", "manifest"],
    ["failed to deserialize the update manifest: it is not JSON", "manifest"],
    ["the version `1.2` is not valid semver", "manifest"],
    ["invalid type for `notes` in the update manifest: expected a string", "manifest"],
    ["error sending request for url", "unreachable"],
    ["SSL certificate problem: unable to get local issuer certificate", "unreachable"],
    ["Connection refused", "unreachable"],
    [
      "could not install the update: the new copy could not be put in place (Invalid cross-device link (os error 18)); the running copy was kept",
      "location",
    ],
    ["could not extract the update archive: it ends inside Tuvora/tuvora", "install"],
    ["the program was not found in the archive", "install"],
    ["Permission denied (os error 13)", "install"],
    ["Read-only file system (os error 30)", "install"],
    ["failed to create temp directory", "install"],
    ["this copy of Tuvora does not run from an install folder, so the update has nothing to install over", "install"],
    ["the update handle is no longer valid; check for updates again", "unknown"],
    ["something odd happened", "unknown"],
  ])("%j is %s", (message, expected) => {
    expect(classifyFailure(message)).toBe(expected);
  });

  it.each([
    ["a damaged tar archive", "install"],
    ["Tuvora-1.0.0.tar.gz is damaged", "install"],
    ["bad zip file", "install"],
    ["ZIP: bad header", "install"],
    ["could not start the helper", "unknown"],
    ["the target folder is missing", "unknown"],
    ["please restart and retry", "unknown"],
    ["unzipped size mismatch", "unknown"],
    ["avatar missing", "unknown"],
  ])("archive words count only as whole words: %j is %s", (message, expected) => {
    expect(classifyFailure(message)).toBe(expected);
  });
});
