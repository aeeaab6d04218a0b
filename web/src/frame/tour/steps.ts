// The steps of the guided tour, in order. Targets are `data-tour` attributes that the screens put
// on their controls (nav-{screen} is that screen's sidebar entry); a step whose route is "study"
// goes to the study page of a unit, and one without a route stays where it is. Texts are written
// for this platform: key names and the point-and-ask chord are the ones Linux uses.

export type DemoName = "write" | "clean" | "cards" | "record" | "point";
export type StepRoute = string | "study" | null;

export interface TourStep {
  id: string;
  route: StepRoute;
  // Selectors tried in order; empty for a step without a spotlight.
  target: readonly string[];
  demo?: DemoName;
  title: string;
  body: string;
  points?: readonly string[];
  note?: string;
  // Left out in No-AI mode.
  ai?: boolean;
  bodyNoAi?: string;
  // Dropped from the run when its target cannot be found.
  optional?: boolean;
  // Shows the assistant panel.
  panel?: boolean;
  // The tour version that added the step.
  since?: number;
  newsTitle?: string;
}

// The version a finished or skipped tour is recorded with; steps with this `since` are news to a
// student who ended an older tour.
export const TOUR_VERSION = 2;

const tour = (name: string) => `[data-tour="${name}"]`;

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: "welcome",
    route: "/today",
    target: [],
    title: "Welcome to Tuvora",
    body: "A quick look at how Tuvora works and where everything lives.",
    note: "Use Next or the arrow keys. Esc skips. You can take the tour again any time from Settings › Help.",
  },
  {
    id: "today",
    route: "/today",
    target: [tour("nav-today")],
    title: "Today",
    body: "Where Tuvora opens. One line says what matters most right now, then your Canvas notifications, what's next, what's due in the next 7 days, and what changed since you last looked.",
    note: "Calendar and Deadlines, just under it, hold your whole week and every assessment.",
  },
  {
    id: "study",
    route: "/study",
    target: [tour("study-stage"), tour("nav-study")],
    title: "Study",
    body: "Pick a unit and a week at the top, then what you're studying. It opens on the left, with your notes for that week on the right.",
    points: [
      "Lecture and Tutorial open the week's slides or sheet from Canvas.",
      "Exam prep, Flashcards and Assignment work on what's coming up.",
      "Import notes brings in files and folders Canvas doesn't have.",
    ],
  },
  {
    id: "notes",
    route: "study",
    target: [tour("study-write"), tour("study-notes"), tour("nav-study")],
    demo: "write",
    title: "Write your notes",
    body: "Lecture puts the week's slides on the left and your notes on the right. Type as it goes: press Enter after the slide has moved and the new line is stamped with its slide, so you can jump straight back to it.",
    note: "Notes are plain Markdown files in your notes folder, so they sync with it and open in any app.",
  },
  {
    id: "clean",
    route: "study",
    target: [tour("study-clean"), tour("study-tools"), tour("study-notes")],
    demo: "clean",
    ai: true,
    title: "Then, Clean notes",
    body: "Press Clean notes any time. Wemi reads the whole slide deck, whatever you typed and the transcript, and writes full notes in the slides' order, in a Clean tab beside yours. You can download them. What you wrote is never changed.",
  },
  {
    id: "make",
    route: "study",
    target: [tour("study-tools"), tour("study-notes")],
    demo: "cards",
    ai: true,
    title: "Summary, flashcards and more",
    body: "Summary reads the same three and fits the week on one page, with what to revisit. It needs no clean notes first. Make more has the rest, each in a tab of its own:",
    points: [
      "Flashcards from your notes, waiting in Revise until you keep them.",
      "Practice questions on the week, with the answers at the end.",
      "What did I miss? finds points on the slide your notes never touched.",
    ],
  },
  {
    id: "record",
    route: "study",
    target: [tour("study-record"), tour("study-notes")],
    demo: "record",
    title: "Record the lecture",
    body: "The mic beside Ask Wemi turns the lecture into text as it's spoken, each line stamped with the slide on screen. It runs on your computer, and the audio is never sent anywhere.",
    bodyNoAi:
      "The mic at the top of your notes turns the lecture into text as it's spoken, each line stamped with the slide on screen. It runs on your computer, and the audio is never sent anywhere.",
    note: "The transcript opens from its row under your notes. Check your unit's rules before recording a lecture.",
  },
  {
    id: "ask",
    route: null,
    target: [tour("wemi-avatar"), "[data-wemi-avatar]", tour("nav-ask")],
    ai: true,
    title: "Ask Wemi",
    body: "Wemi is Tuvora's assistant. Press its face at the top of the sidebar, or ⌘J anywhere, and ask about a unit, a week, a deadline or your notes. Ask it to do things, too:",
    points: [
      "“What's due in the next two weeks?”",
      "“Quiz me on week 5, one question at a time.”",
      "“Make flashcards from my week 6 notes.”",
      "“Make me a study plan for the exam.”",
    ],
  },
  {
    id: "panel",
    route: null,
    target: ["#agent-panel"],
    ai: true,
    panel: true,
    title: "What Wemi sees and does",
    body: "Wemi reads your Canvas units and your notes folder to answer. A question about a week can take that week's notes, the slide on screen or a file with it, to the AI you chose in Settings.",
    points: [
      "Flashcards, quizzes and study plans Wemi makes appear beside the chat.",
      "Nothing is added for you: cards go to Revise, and study blocks to your calendar, only when you press to add them.",
    ],
  },
  {
    id: "wemi",
    route: "/wemi",
    target: [tour("nav-wemi")],
    ai: true,
    title: "Wemi's page",
    body: "For bigger jobs. Start a project with its own instructions and files so Wemi keeps the context, and pick up any past chat from the list on the left.",
  },
  {
    id: "ai",
    route: "/settings/ai",
    target: [],
    title: "How the AI works",
    body: "Wemi runs on the AI you choose: your own key from Claude, OpenAI, Gemini or Grok, kept in your system keyring, or Tuvora access if you've asked for it. Set that up in Settings, under Connections.",
    bodyNoAi:
      "No-AI mode is on, so Wemi and every AI button are hidden, and nothing is sent to any AI. Turn it off here whenever you like, then pick your own key or Tuvora access under Connections.",
    points: [
      "This page has a switch for each unit, if you want AI off for one.",
      "Mark an assessment No AI in Deadlines and Wemi stays out of it.",
      "No-AI mode hides Wemi and every AI button.",
    ],
  },
  {
    id: "talk",
    route: "/study",
    target: [tour("talk")],
    ai: true,
    optional: true,
    title: "Talk with Wemi",
    body: "Out loud instead of typing. Pick Talk with Wemi on the Study board, start the call, and choose along the bottom:",
    points: [
      "Learn: Wemi explains the week, or you explain it and Wemi checks you.",
      "Memorise: a script or speech, line by line, checked on your computer with no AI.",
      "Practice: a presentation with a timer, your pace and filler words, or your flashcards as a quiz out loud.",
    ],
    note: "What you say becomes text on your computer, and your voice never leaves it. Wemi's own voice runs on your computer too.",
  },
  {
    id: "point",
    route: null,
    target: [],
    demo: "point",
    ai: true,
    since: 2,
    title: "Point at anything and ask",
    newsTitle: "New: point at anything and ask",
    body: "Hold Alt and Super over anything on your screen: a lecture PDF, a Canvas page, a past paper. Circle what you want explained and Wemi starts straight away, or point and ask out loud, then let go. Wemi flies over and explains it right there, marking what it's talking about.",
    note: "Wemi sees only the window you point at, only while you hold the keys.",
  },
  {
    id: "point-keys",
    route: "/settings/wemi",
    target: [tour("point-keys")],
    ai: true,
    since: 2,
    title: "Shortcuts that ask for you",
    body: "Each shortcut asks Wemi something of its own when you let go, so you don't have to say a word.",
    points: [
      "Ctrl and Alt: Explain this, simply.",
      "Quiz me and Define the terms are ready for keys you choose. Press Record and hold them.",
      "Add your own, like “Explain it like I'm new to this”.",
    ],
    note: "When Wemi answers out loud, just reply. It listens for a few seconds after, so you can keep going without pressing anything.",
  },
  {
    id: "revise",
    route: "/revise",
    target: [tour("nav-revise")],
    title: "Revise",
    body: "Your flashcards from every unit in one queue. Rate each card Again, Hard, Good or Easy and it comes back just before you'd forget it.",
    points: [
      "Cards Wemi writes wait in Cards to approve until you keep them.",
      "Exam plan spaces your revision up to each exam and adds it to your calendar.",
      "Coverage shows which weeks your notes cover well, thinly or not at all.",
    ],
  },
  {
    id: "brain",
    route: "/brain",
    target: [tour("nav-brain")],
    title: "Brain",
    body: "Everything Tuvora keeps, as plain files in your notes folder.",
    points: [
      "Library: every note on a shelf by unit, week and kind, and Quick capture for a thought Tuvora files for you.",
      "Graph: your notes as a map, linked and grouped by unit.",
      "Memory: what you've asked Wemi to remember. Edit or delete any of it.",
      "Chats: past conversations with Wemi, saved unless Incognito is on.",
    ],
  },
  {
    id: "done",
    route: "/today",
    target: [],
    title: "That's the tour",
    body: "Start with Today, or open Study on this week's lecture. ⌘K finds any page, unit, assessment or note.",
    note: "Take the tour again from Settings › Help, or search “tour” with ⌘K.",
  },
];
