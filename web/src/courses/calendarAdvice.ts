import type { Fix } from "./canvasConnection";

// What to tell the student when a calendar link fails: the native fetch's and the parser's messages
// turned into a title and what to do, worded for where the link came from. The messages are matched
// whatever their case: the native side writes "Couldn't reach the calendar server (…)" with a
// capital where the rule looks for "couldn't reach".

export type CalendarSourceKind = "uni" | "outlook" | "google" | "icloud" | "other" | "feed";

export interface AdviceContext {
  kind: CalendarSourceKind;
  // The university timetable's name ("the University timetable"), for the university source.
  timetableName?: string | null;
}

const FEED_RECOPY = "In Canvas open Calendar, then Calendar Feed, copy the link it shows, and paste it here.";

export function recopyHint({ kind, timetableName }: AdviceContext): string {
  switch (kind) {
    case "uni":
      return timetableName
        ? `In ${timetableName} open your timetable, copy the calendar link again, and paste it here.`
        : "Copy your timetable's calendar link again and paste it here.";
    case "outlook":
      return "In Outlook on the web open Calendar, then Settings, then Shared calendars. Publish the calendar again, copy the ICS link, and paste it here.";
    case "google":
      return "In Google Calendar open Settings, choose the calendar, copy the Secret address in iCal format again, and paste it here.";
    case "icloud":
      return "In Calendar on your Mac, Control-click the calendar, choose Share Calendar, copy the link again, and paste it here.";
    case "other":
      return "Copy the calendar's subscription link again (it starts with webcal:// or https://) and paste it here.";
    case "feed":
      return FEED_RECOPY;
  }
}

export function linkHint({ kind, timetableName }: AdviceContext): string {
  switch (kind) {
    case "uni":
      return timetableName
        ? `In ${timetableName}, copy the calendar link it gives you, not the page address.`
        : "Copy the calendar link your timetable gives you, not the page address.";
    case "outlook":
      return "Copy the ICS link Outlook shows after you publish the calendar, not the HTML one.";
    case "google":
      return "Copy the Secret address in iCal format, not the public URL or the embed code.";
    case "icloud":
      return "Copy the link Share Calendar shows once Public Calendar is ticked. It starts with webcal://.";
    case "other":
      return "Copy the subscription link (Subscribe, iCal, ICS or webcal), not the address of the page.";
    case "feed":
      return FEED_RECOPY;
  }
}

export function emptyHint({ kind }: AdviceContext): string {
  if (kind === "uni") return "Check the link is for this semester.";
  if (kind === "feed") return "Canvas lists nothing due on it yet. Check the link is your own feed.";
  if (kind === "outlook") return "Check the calendar you published has events in it.";
  return "Check the calendar you shared has events in it.";
}

const endMark = (text: string) => (/[.!?]$/.test(text) ? text : `${text}.`);

// A calendar link carries a secret in its query: a message shown as it stands keeps only the host
// of any link inside it.
export function withoutLinks(text: string): string {
  return text.replace(/\b(?:https?|webcal):\/\/([^\s/?#)]+)[^\s)]*/gi, (_, host: string) => host.replace(/^[^@]*@/, ""));
}

// The advice for a failure's message, the rules tried in order.
export function calendarAdvice(error: unknown, context: AdviceContext): Fix {
  const message = withoutLinks((error instanceof Error ? error.message : typeof error === "string" ? error : "").trim());
  const m = message.toLowerCase();
  const has = (...words: string[]) => words.some((w) => m.includes(w.toLowerCase()));
  const hint = recopyHint(context);
  if (/returned (404|410|401|403)\b/.test(m)) return { title: "The link stopped working.", body: hint };
  if (has("didn't return a calendar", "isn't a calendar")) return { title: "That link isn't a calendar.", body: linkHint(context) };
  if (has("no events")) return { title: "That calendar is empty.", body: emptyHint(context) };
  if (has("Use an https:// or webcal://")) return { title: "That isn't a calendar link.", body: hint };
  if (has("didn't allow")) return { title: "The download wasn't allowed.", body: "Try again and choose Allow when your Mac asks.", next: "retry" };
  if (has("Too many new calendar servers"))
    return { title: "Too many new calendar servers this session.", body: "Quit and reopen Tuvora, then try again.", next: "retry" };
  if (has("Too many calendar fetches")) return { title: "Too many refreshes in a row.", body: "Wait a few minutes, then refresh again.", next: "retry" };
  if (has("link is too long")) return { title: "That link is too long to be a calendar link.", body: hint };
  if (has("find that calendar's server", "private network")) return { title: "That link doesn't lead anywhere Tuvora can reach.", body: hint };
  if (has("took too long", "couldn't reach"))
    return { title: "The calendar server didn't answer.", body: "Check your internet, then refresh again. The copy on this Mac stays.", next: "retry" };
  if (has("larger than 5 MB")) return { title: "That calendar is too big to be a timetable.", body: hint };
  if (has("desktop app"))
    return { title: "This needs the Tuvora desktop app.", body: context.kind === "feed" ? "Open Tuvora on your Mac to connect it." : "Upload the .ics file instead." };
  if (/returned/.test(m) && /\d/.test(m))
    return { title: "The calendar server answered with an error.", body: "Refresh again in a few minutes. If it keeps failing, paste a fresh link.", next: "both" };
  return { title: endMark(message || "The calendar didn't load"), body: hint };
}
