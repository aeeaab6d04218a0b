// The extraction worker: one request at a time from the page, each answered by its id.
import { extractBytes, readFailure, type ReadRequest } from "./read";

interface Request extends ReadRequest {
  id: number;
}

const scope = self as unknown as { onmessage: ((e: MessageEvent<Request>) => void) | null; postMessage(message: unknown): void };

scope.onmessage = (e) => {
  const { id, ...request } = e.data;
  extractBytes(request).then(
    (result) => scope.postMessage({ id, ok: true, result }),
    (error: unknown) => scope.postMessage({ id, ok: false, error: readFailure(error, request.name) }),
  );
};
