import { invoke } from "../shell";

// The account's university, as the account service keeps it.

export interface AccountUniversity {
  id: string | null;
  other: string | null;
  signedIn: boolean;
}

export async function accountUniversity(): Promise<AccountUniversity> {
  const a = await invoke<Record<string, unknown> | null>("account_status");
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  return { id: text(a?.university), other: text(a?.university_other), signedIn: text(a?.email) !== null };
}

// Makes a listed university the signed-in account's.
export function changeAccountUniversity(id: string): Promise<unknown> {
  return invoke("account_set_university", { university: id });
}
