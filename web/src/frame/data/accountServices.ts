// The account as the frame reaches it. The account layer owns the account and installs these when it
// loads (the frame cannot import it); until then the frame knows no account and changes none.

export interface AccountUniversity {
  signedIn: boolean;
  // A registry id, "other", or null when the account names none.
  university: string | null;
  // The typed name that goes with "other".
  other: string | null;
}

export type AccountChange = { ok: true } | { ok: false; message: string };

export interface AccountServices {
  // The signed-in account's university, read once the account is known; rejects when it cannot be.
  university(): Promise<AccountUniversity>;
  // Makes a university the signed-in account's; on failure, the sentence that says why.
  setUniversity(id: string, other: string | null): Promise<AccountChange>;
}

const NONE: AccountServices = {
  university: async () => ({ signedIn: false, university: null, other: null }),
  setUniversity: async () => ({ ok: false, message: "The account service isn't available." }),
};

let current: AccountServices = NONE;

export function accountServices(): AccountServices {
  return current;
}

export function installAccountServices(services: AccountServices): () => void {
  const before = current;
  current = services;
  return () => {
    current = before;
  };
}
