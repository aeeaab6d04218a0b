// The two error kinds of a chat request: what the AI service (or the way to it) refused, and what the
// interface refused to send in the first place.

// A failure reported by the AI service or by the native stream. `status` is the HTTP status, 0 when no
// answer arrived; `code` is present only when the service or the stream gave one; `provider` names
// the provider whose stream failed (the stream client fills it in).
export class ClaudeApiError extends Error {
  readonly status: number;
  // Declared only, so that an error without a code has no `code` key at all.
  declare readonly code?: string;
  declare provider?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = "ClaudeApiError";
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

// A request the provider's adapter cannot translate; the message is shown to the student as it is.
export class AdapterError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AdapterError";
  }
}

const ERROR_TYPE_STATUS: Record<string, number> = {
  invalid_request_error: 400,
  authentication_error: 401,
  permission_error: 403,
  not_found_error: 404,
  rate_limit_error: 429,
  api_error: 500,
  overloaded_error: 529,
};

// The HTTP status an Anthropic error type stands for; a type we do not know counts as a bad gateway.
export function errorTypeStatus(type: string): number {
  return Object.hasOwn(ERROR_TYPE_STATUS, type) ? ERROR_TYPE_STATUS[type] : 502;
}
