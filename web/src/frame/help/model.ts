// What the help dialog and footer say: the details line, the copied details and the wording of a
// failed send.
import { SUPPORT_EMAIL } from "../update";
import { codePoints, loadHelpDetails, type HelpCode, type HelpDetails } from "./api";

export const HELP_MAX = 4000;

// "Tuvora 0.9.10 · Debian GNU/Linux 12 · settings:help": what ticking the box adds.
export function helpDetailsLine(details: HelpDetails | null, where: string): string {
  const items = [details?.appVersion ? `Tuvora ${details.appVersion}` : "", details?.os ?? "", where];
  return items.filter((item) => item !== "").join(" · ");
}

export async function copyHelpDetails(where: string, message: string): Promise<string> {
  const line = helpDetailsLine(await loadHelpDetails(), where);
  const text = [...message.replace(/\s+/g, " ").trim()].slice(0, 300).join("");
  return text === "" ? line : `${line}\n${text}`;
}

export interface HelpWording {
  title: string;
  body: string;
}

// The title and body for a failed send. A refusal of a message that is not over the limit says
// that the server refused it, not that it was too long.
export function helpMessageFor(code: HelpCode, message: string, address: string = SUPPORT_EMAIL): HelpWording {
  switch (code) {
    case "bad_request": {
      const length = codePoints(message.trim());
      if (length === 0) return { title: "Write a message first.", body: "A sentence or two about what happened is plenty." };
      if (length > HELP_MAX) return { title: "That is longer than 4000 characters.", body: "Shorten it a little and send it again." };
      return {
        title: "Tuvora's server refused this message.",
        body: `Change it a little and send it again, or email ${address}. Your message is still here.`,
      };
    }
    case "offline":
      return { title: "Couldn't reach Tuvora.", body: "Check your internet and send it again. Your message is still here." };
    case "rate_limited":
      return {
        title: "That's a lot of messages in a short time.",
        body: `Wait an hour and send it again, or email ${address}. Your message is still here.`,
      };
    case "not_signed_in":
      return { title: "Sign in to send a message from the app.", body: `Or email ${address} from your own mail app.` };
    case "inactive":
      return { title: "Your account is switched off, so the app can't send this.", body: `Email ${address} instead.` };
    case "unavailable":
      return { title: "Messages can't be sent from the app right now.", body: `Email ${address} instead. Your message is still here to copy.` };
  }
}
