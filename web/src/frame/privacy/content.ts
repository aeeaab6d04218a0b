// What the privacy page says: every place Tuvora ever connects to, what the account sends and
// keeps, and the plain statements. The page must stay true, so these texts describe what this
// program does on Linux: secrets live in the Secret Service keyring, files are picked in the
// desktop's file chooser, the session file sits in the app's data folder out of the page's reach.

// Host names shown as row headings. The maker's hosts and the model hosts are fixed; the Canvas
// host is the student's own Canvas site, read from the settings when the page opens.
export const HOSTS = {
  account: "api.tuvora.marvosten.com",
  updates: "tuvora.marvosten.com",
  canvasDefault: "canvas.sydney.edu.au",
  canvasFiles: ["*.instructure.com", "*.canvas-user-content.com", "inst-fs-*.inscloudgate.net"],
  anthropic: "api.anthropic.com",
  openai: "api.openai.com",
  gemini: "generativelanguage.googleapis.com",
  xai: "api.x.ai",
  voiceModel: "huggingface.co",
  voiceModelFiles: "*.hf.co",
  voiceLexicon: "raw.githubusercontent.com",
} as const;

export interface Destination {
  // The name the row is called by.
  name: string;
  host: string;
  label: string;
  what: string;
  when: string;
  also?: string;
}

// The seven destinations, in order. `canvasHost` is the host of the student's Canvas site.
export function destinations(canvasHost: string): Destination[] {
  return [
    {
      name: "Account",
      host: HOSTS.account,
      label: "Tuvora's account server",
      what:
        "When you make an account: your name, email, chosen university, the password you chose and the random identifier Tuvora made up for this Mac. " +
        "At sign-in: your email, password and that identifier. To confirm your email or reset your password: your email, the 6-digit code and the identifier, and for a reset the new password. " +
        "When you change your university: the university, your account's session token and the identifier. " +
        "The server keeps only a scrambled form of your password. Codes are emailed to you through Resend, an email service in the United States. " +
        "A request for Tuvora access carries the note you write, and the Tuvora team is emailed about it. On Tuvora access each AI request passes through this server to Anthropic and is not stored or logged; only its token count and cost are kept. " +
        "A help message goes with your account's session token (and, when you tick the box, the app version, your system's name and version, and the screen you were on) and is emailed to the Tuvora team with your account's email.",
      when:
        "When you create an account, confirm your email, sign in, change your password or your university, ask for a reset code or use one, or press Send on a help message. " +
        "On Tuvora access, also each time you ask Wemi something.",
    },
    {
      name: "Updates",
      host: HOSTS.updates,
      label: "Tuvora update manifest",
      what:
        "Nothing you typed, and nothing that identifies you or this Mac. It is a plain read of one small file that lists the latest version, and, once, the 3-minute tutorial video (about 11 MB), which is then kept on this Mac. " +
        "So the site can see that a copy of Tuvora opened, and from which internet address.",
      when:
        "A few seconds after Tuvora opens, once each time, and when you press Check for updates in Settings. " +
        "The tutorial video the first time setup opens or when you press Watch the tutorial in Settings, Help, and never again once it is kept on this Mac.",
    },
    {
      name: "Canvas",
      host: canvasHost,
      label: "Your university's Canvas",
      what:
        "Your Canvas token, plus read requests for units, assessments, announcements, your Inbox messages, modules and marks. " +
        "A file download goes to whichever of Canvas's storage hosts it hands back, and your token is deliberately not attached to that one",
      when: "When a page loads or you press sync, and when you open a message from Today",
      also: `For a file download only, Canvas's own file service: ${HOSTS.canvasFiles.join(", ")}.`,
    },
    {
      name: "Your AI",
      host: HOSTS.anthropic,
      label: "The AI provider you chose",
      what:
        "Your key for that provider, your question, only the notes and Canvas text you chose to include, and, if you use Explain my screen, a picture of the one window you picked. " +
        "If you use Point and ask, a picture of the one window under your pointer and the words read from it on this Mac, only while you hold the keys and ask. " +
        "It goes straight from this Mac to that provider, under your own account with them. Only that one window goes, when you ask, and it is never saved anywhere",
      when: "Only when you ask Wemi something on your own key",
      also: `${HOSTS.openai}, ${HOSTS.gemini} or ${HOSTS.xai} when you choose OpenAI, Gemini or Grok instead of Claude. Only the one whose key is in use is ever contacted.`,
    },
    {
      name: "Timetable",
      host: "the .ics host you pasted",
      label: "Your timetable link",
      what: "The calendar subscription link you pasted, and nothing else",
      when: "When the timetable refreshes",
    },
    {
      name: "A link you paste",
      host: "the page you copied the link from",
      label: "The page behind the link",
      what:
        "Nothing about you. Tuvora reads that page's title, author and date so it can write the reference for you, and it sends no key, no Canvas data and nothing from your notes. " +
        "Tuvora cannot reach a page you have not copied: it reads the link off your clipboard when you press the button and takes no address from anywhere else",
      when: "Only when you press Paste link in Wemi",
    },
    {
      name: "Wemi's voice",
      host: HOSTS.voiceModel,
      label: "Wemi's voice download",
      what:
        "Nothing about you. A plain download of the voice model and dictionaries, about 340 MB, each file checked against a fixed fingerprint before it is kept. " +
        "Wemi's voice then runs on this Mac: nothing Wemi says and nothing you say is sent anywhere to make or hear it",
      when:
        "Once, in the background, the first time Wemi's voice is prepared. Never again, unless you remove it in Settings and get it back.",
      also: `${HOSTS.voiceLexicon} for the pronunciation dictionaries, and the model host's own file service (${HOSTS.voiceModelFiles}).`,
    },
  ];
}

export interface AccountRow {
  title: string;
  text: string;
}

export const ACCOUNT_ROWS: readonly AccountRow[] = [
  {
    title: "Sent",
    text:
      "When you make an account: the name and email you type, the university you choose, your password and the random identifier made the first time Tuvora ran. " +
      "At sign-in: your email, password and that identifier. To confirm your email or reset your password: your email, the 6-digit code and the identifier. " +
      "When you change your university: the university, with your account's session token.",
  },
  {
    title: "Your password",
    text:
      "Typed once and sent once, over an encrypted connection. It is never kept on this Mac: no file, no keyring item, no log. " +
      "The account server keeps a scrambled form of it, made to be slow to guess and impossible to turn back. " +
      "A forgotten password is reset with a 6-digit code we email you, which signs your account out on your other computers. If email fails, the team gives you a one-time reset code by hand.",
  },
  {
    title: "Emailed to you",
    text:
      "A 6-digit code when you make your account, to confirm the address is yours, and another only when you ask to reset your password. The first lasts 30 minutes, because a university inbox can hold a first email for several minutes, and a reset code lasts 15. Nothing else is ever sent to the address, apart from our reply if you send us a help message, and the emails carry no link, no image and no tracking",
  },
  {
    title: "Sent on",
    text:
      "To send those emails the account server gives your address and the code to Resend, an email service in the United States, which keeps its own record of the emails. Nothing else goes to it.",
  },
  {
    title: "Not sent",
    text:
      "Your student number, your Canvas token and your AI keys, ever. Nothing from Canvas or your notes either, unless you use Tuvora access, below. The identifier is a random number, not your serial number or your hostname",
  },
  {
    title: "Passed through",
    text:
      "Only on Tuvora access, which is turned on when you ask for it: each AI request, with what it carries from your notes or Canvas, passes through the account server to Anthropic. It is not stored or logged there; only its token count and cost are kept, to count down your limit.",
  },
  {
    title: "Help messages",
    text:
      "Only when you press Send in \"Need a hand?\" or in Settings under Help: what you wrote and, when \"Include app version and where I am\" is ticked, the app version, your system's name and version, and the screen you were on, all shown in the form before it goes. " +
      "The account server emails it to the team with your account's email as the reply address, through Resend. Nothing from Canvas, your notes or Wemi goes with it.",
  },
  {
    title: "Not identity",
    text:
      "Your email address, once the code confirms it. That shows the address is yours; it is not verified as being you, and nothing here treats it as proof of who you are. It is how you sign in, and your password is what proves it is you",
  },
  {
    title: "Used for",
    text:
      "Signing you in, confirming the address, a reset code when you ask for one, replying to a help message you send, knowing who has an account, being able to switch an account off, telling you when there is a new version, and Tuvora access if you ask for it. That is the whole of it. Nobody else is given it, apart from Resend sending those codes, and it is not joined to anything else",
  },
  {
    title: "Kept",
    text:
      "On the account server: one row for your account (your name, email address, university, the scrambled password, and the dates the account was made, the address confirmed and the last sign-in). " +
      "For up to 30 minutes, a scrambled form of any code we emailed, never the code itself. " +
      "A note of anything done to your account (switching it off or on, giving a reset code), holding the account's number and not your email. " +
      "And, if you asked for Tuvora access, the request, your note, the limit set and what you have used of it.",
  },
  {
    title: "Not stored",
    text:
      "Your IP address. Requests are counted against a keyed hash of it so a stranger cannot grind the endpoint, and that counter expires within a day",
  },
  {
    title: "Deleted on request",
    text:
      "Ask at the support address and your account is deleted: name, email and scrambled password go. The copy on this Mac is yours to delete in Settings under Account: \"Sign out\" signs this Mac out, and \"Forget these details on this Mac\" clears its record and signs it out.",
  },
];

// The plain statements, in order.
export const STATEMENTS: readonly string[] = [
  "You have an account with Tuvora: your name, your email and a password you chose, kept on Tuvora's account server. Nobody can read your password, because only a scrambled form of it is kept.",
  "Tuvora's account server is told your name, email, university, password and this Mac's random identifier when you make an account; your email, password and identifier when you sign in; your email, a 6-digit code and the identifier when you confirm your email or reset your password; and your university with your session token when you change it. Nothing from Canvas or your notes goes with any of it, except on Tuvora access.",
  "We email your address a 6-digit code to confirm it, another only when you ask to reset your password, and a one-line note if somebody tries to sign up with it again, all through Resend, an email service. Nothing else is sent to it, apart from our reply to a help message you send. It is how you sign in. We can switch an account off, and we delete one when you ask.",
  "Your sign-in is kept in a file in Tuvora's own data folder, not in a keyring item. It holds the session token and the name and email you gave. Your password is not in it, but the token keeps this Mac signed in, so treat that folder like a key: don't copy or share it.",
  "Your notes stay in the folder you chose. Tuvora reads and writes there, and nowhere else on your disk.",
  "The date your Canvas token expires, which you give Tuvora when you connect Canvas, is kept in the app's settings file on this Mac so it can remind you a week before. It is not a secret and it goes nowhere.",
  "A help message goes only when you press Send. It is emailed to the Tuvora team with your account's email so we can reply, and the form shows you exactly what else is added before it goes.",
  "In an Wemi project, every question carries the project's file list, the text of the files you added to it, your instructions for it and what its chats settled. Wemi writes in the project's folder only when you press Save, never over a file, and never deletes one. Incognito keeps nothing from the chat.",
  "The microphone is used only after you press the mic, in a study session or while dictating, or while you hold the Point and ask keys to ask Wemi about something on screen, and stops when you press it again or let go. If Talk back is on, it also listens for a few seconds after Wemi answers you out loud, so you can reply, and stops when you stay quiet. What you say is turned into text on this Mac. The audio is not sent anywhere and is not kept.",
  "The one exception is Record, in the top bar, which you press to record a lecture or a meeting. It keeps the audio on this Mac, in Tuvora's app folder, for 14 days by default. You can keep it longer, keep it for good or not keep it at all, in Settings, General, Recordings. It is there so you can play it back against the transcript. The transcript is a note in your notes folder and stays. The audio is never sent anywhere. When a recording stops, Wemi may send its transcript, as text, to write a summary, but never for a unit where AI is off.",
  "Add a recording, in the Library and in a study session, turns an audio or video file you choose into text the same way, on this Mac. Tuvora reads only the file you pick in your desktop's file chooser, never changes it, and never uploads it. If you keep recording audio, a copy of the sound is kept like a recording's, for as long as you chose. A transcript you paste is only text, and it goes nowhere until you ask Wemi about it.",
  "Canvas is read only. Tuvora cannot submit work, post, or change anything in Canvas.",
  "Tuvora reads your Canvas Inbox so Today can show new messages: who they are from, the subject and the text. That is read only, on this Mac, and the messages are never sent anywhere. Tuvora cannot reply, send or delete one, and opening a message here does not mark it read in Canvas. Messages are shown and not kept: all this Mac remembers is which ones you have seen, as a number and a time. Wemi cannot read them.",
  "Your Canvas token and your AI keys sit in your system keyring (the Secret Service) and are read only by the native layer, never by the app's web view.",
  "Wemi runs on your own key for Claude, OpenAI, Gemini or Grok, under your own account and that provider's terms, and each request goes straight from this Mac to that provider. If you have no key and Tuvora access is turned on for you, it runs on Tuvora's Anthropic account instead: your request passes through Tuvora's server to Anthropic, and only its cost is kept, never what you sent.",
  "There is no analytics and no crash reporting. Two of the seven places Tuvora connects to are ours: the account server, which keeps the name and email you gave, and the update site, which sees that a copy opened and from which internet address. Neither keeps anything you opened, wrote or asked. On Tuvora access your questions pass through the account server on their way to Anthropic, and only their cost is kept. A help message is emailed and not kept, and the email service sees only your address, the codes and those messages.",
  "Tuvora checks for a new version when it opens. That request goes to Tuvora's site, carries nothing that identifies you, and you can decline any update it finds.",
];

export const DIAGRAM_DESCRIPTION =
  "Tuvora and your notes folder sit on this Mac; Tuvora makes seven kinds of request: to your account, for updates, to Canvas, to the AI you chose, to your timetable link, to a page whose link you paste, and for Wemi's voice.";

export const DIAGRAM_CAPTION =
  "Seven destinations, two of them ours. The account server is told your name, email, university and sign-ins. " +
  "The update read is the one request you don't start, and it carries nothing about you; the same site gives the 3-minute tutorial video once after you sign in. " +
  "The other five are requests you make: Canvas with your Canvas token, the AI with the key you chose, your pasted timetable link, the page behind a link you paste, and Wemi's voice, downloaded once. " +
  "On Tuvora access, AI requests go through the account server to Anthropic, which keeps only their cost. Nothing else leaves this Mac.";
