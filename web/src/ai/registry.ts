// What the interface knows about the four AI providers: names, models, what each can read, how to
// make a key and how to word a refused turn or a failed key check. Every text that names a provider
// takes the name from here.
import { SUPPORT_EMAIL } from "../frame";
import { PROVIDERS, type ProviderId } from "./types";

export const providerIds: readonly ProviderId[] = PROVIDERS;

export function isProviderId(v: unknown): v is ProviderId {
  return typeof v === "string" && (PROVIDERS as readonly string[]).includes(v);
}

// The product names shown to the student ({product}) and the companies behind them ({company}).
export const providerNames: Record<ProviderId, string> = { anthropic: "Claude", openai: "OpenAI", gemini: "Gemini", xai: "Grok" };
export const providerMakers: Record<ProviderId, string> = { anthropic: "Anthropic", openai: "OpenAI", gemini: "Google", xai: "xAI" };

export type ModelMode = "quick" | "deep";

// "main" serves deep thinking, "quick" quick answers.
export const defaultModels: Record<ProviderId, { main: string; quick: string }> = {
  anthropic: { main: "claude-opus-5", quick: "claude-sonnet-5" },
  openai: { main: "gpt-6.1-sol", quick: "gpt-6.1-sol" },
  gemini: { main: "gemini-3.8-flash", quick: "gemini-3.5-flash-lite" },
  xai: { main: "grok-4.7", quick: "grok-4.3" },
};

export interface ModelChoice {
  id: string;
  label: string;
}

// Anthropic's models are settings of their own, so it offers none here.
export const modelChoices: Record<ProviderId, readonly ModelChoice[]> = {
  anthropic: [],
  openai: [
    { id: "gpt-6-astra", label: "GPT-6 Astra" },
    { id: "gpt-6.1-sol", label: "GPT-6.1 Sol" },
    { id: "gpt-6-luna", label: "GPT-6 Luna" },
  ],
  gemini: [
    { id: "gemini-3.8-flash", label: "Gemini 3.8 Flash" },
    { id: "gemini-3.5-flash-lite", label: "Gemini 3.5 Flash-Lite" },
    { id: "gemini-3.1-pro-preview", label: "Gemini 3.1 Pro (preview)" },
  ],
  xai: [
    { id: "grok-4.7", label: "Grok 4.7" },
    { id: "grok-4.3", label: "Grok 4.3" },
  ],
};

export interface ProviderAbilities {
  // "pages": a PDF travels as a document; "text": its text is sent instead.
  pdf: "pages" | "text";
  images: readonly string[];
  tools: boolean;
  citations: boolean;
  thinking: "shown" | "hidden";
}

const ALL_IMAGES = ["image/png", "image/jpeg", "image/gif", "image/webp"] as const;

export const providerAbilities: Record<ProviderId, ProviderAbilities> = {
  anthropic: { pdf: "pages", images: ALL_IMAGES, tools: true, citations: true, thinking: "shown" },
  openai: { pdf: "pages", images: ALL_IMAGES, tools: true, citations: false, thinking: "hidden" },
  gemini: { pdf: "pages", images: ["image/png", "image/jpeg", "image/webp"], tools: true, citations: false, thinking: "shown" },
  xai: { pdf: "text", images: ["image/png", "image/jpeg"], tools: true, citations: false, thinking: "hidden" },
};

export interface KeyHowTo {
  url: string;
  action: string;
  steps: readonly string[];
  placeholder: string;
}

export const keyHowTo: Record<ProviderId, KeyHowTo> = {
  anthropic: {
    url: "https://console.anthropic.com/settings/keys",
    action: "Open the Claude Console",
    steps: [
      "Sign in to the Claude Console.",
      "Add some credit under Billing.",
      "Open API keys and press Create key. Name it Tuvora.",
      "Copy it now. Anthropic does not show it again.",
    ],
    placeholder: "sk-ant-",
  },
  openai: {
    url: "https://platform.openai.com/api-keys",
    action: "Open OpenAI API keys",
    steps: [
      "Sign in to the OpenAI platform.",
      "Add a payment method and some credit under Billing.",
      "Open API keys and press Create new secret key. Name it Tuvora.",
      "Copy it now. OpenAI shows it only once.",
    ],
    placeholder: "sk-",
  },
  gemini: {
    url: "https://aistudio.google.com/app/apikey",
    action: "Open Google AI Studio",
    steps: [
      "Sign in to Google AI Studio with your Google account.",
      "Open API keys and press Create API key.",
      "Copy the key.",
      "For more than light use, turn on billing for that key's project.",
    ],
    placeholder: "AIza",
  },
  xai: {
    url: "https://console.x.ai/",
    action: "Open the xAI console",
    steps: [
      "Sign in to the xAI console.",
      "Buy some credit under Billing.",
      "Open API keys and press Create API key. Name it Tuvora.",
      "Copy it now. xAI shows it only once.",
    ],
    placeholder: "xai-",
  },
};

// `picked` when given, else the provider's default for the mode.
export function modelFor(provider: ProviderId, mode: ModelMode, picked?: string | null): string {
  if (picked) return picked;
  return mode === "deep" ? defaultModels[provider].main : defaultModels[provider].quick;
}

// The provider a model id belongs to, from the id's beginning; null when none claims it.
export function providerOfModel(model: string): ProviderId | null {
  const id = model.trim().toLowerCase();
  if (/^claude(-|$)/.test(id)) return "anthropic";
  if (/^(gpt-|chatgpt-|o\d)/.test(id)) return "openai";
  if (/^gemini(-|$)/.test(id)) return "gemini";
  if (/^grok(-|$)/.test(id)) return "xai";
  return null;
}

export function modelLabel(id: string): string {
  for (const p of PROVIDERS) {
    const hit = modelChoices[p].find((m) => m.id === id);
    if (hit) return hit.label;
  }
  return id;
}

// The list headed "What {product} can read".
export function abilityLines(provider: ProviderId): string[] {
  const a = providerAbilities[provider];
  return [
    a.pdf === "pages"
      ? "Reads PDFs as pages, figures included."
      : "Can't read PDF pages, so Tuvora sends the text of a PDF instead. Figures and scanned pages don't go.",
    a.images.length === 4 ? "Reads images." : "Reads PNG and JPEG images. Tuvora converts other images to JPEG first.",
    a.citations
      ? "Answers point to the page of a document they used."
      : `${providerNames[provider]} doesn't mark which page of a document it used, so answers come without page marks.`,
    a.thinking === "shown" ? "Deep thinking shows a summary of its reasoning." : "Deep thinking reasons first, but only the answer is shown.",
  ];
}

export const attachmentNotes = {
  pdfAsText: (provider: ProviderId) => `${providerNames[provider]} can't read PDF pages, so its text was sent instead`,
  imageAsJpeg: (provider: ProviderId) => `${providerNames[provider]} can't read that image type, so it was sent as a JPEG`,
};

// The sentence for a refused chat turn; empty when the caller's own wording should stand.
export function refusalWording(provider: ProviderId, status: number, code?: string | null): string {
  const company = providerMakers[provider];
  if (code === "billing") return `Your ${company} account is out of credit. Add credit on the ${company} site, then try again.`;
  if (code === "no_key") return `Add your ${providerNames[provider]} key in Settings.`;
  if (status === 401) return `${company} didn't accept this key. Check it in Settings.`;
  if (status === 403) return `This ${company} key can't use that model. Choose another in Settings.`;
  if (status === 404) return `${company} doesn't offer that model to this key. Choose another in Settings.`;
  if (status === 429 && provider === "gemini")
    return "Google's limit for this key is used up for now. Wait a minute and try again, or turn on billing for it in Google AI Studio.";
  if (status === 429) return `${company} is limiting requests on this key. Wait a minute and try again, or raise the limit on the ${company} site.`;
  if (status === 0) return `Couldn't reach ${company}. Check your connection and try again.`;
  if (status >= 500) return `${company} had a problem answering. Try again in a moment.`;
  return "";
}

export interface Fix {
  title: string;
  body: string;
}

// The title and body shown for a failed key check.
export function keyCheckFix(provider: ProviderId, detail: string | null | undefined): Fix {
  const company = providerMakers[provider];
  const d = detail ?? "";
  if (d === "no_key") return { title: "No key is saved yet.", body: `Paste your ${providerNames[provider]} key here to connect it.` };
  if (d === "rejected")
    return {
      title: `${company} didn't accept this key.`,
      body: "Make a new key and paste it here. A key that was deleted, or copied with a letter missing, looks like this.",
    };
  if (d === "billing") return { title: `Your ${company} account is out of credit.`, body: `Add credit on the ${company} site, then check again.` };
  if (d === "unreachable") return { title: `Couldn't reach ${company}.`, body: "Check your connection, then check again. The key may be fine." };
  const status = /^status:(\d+)$/.exec(d);
  if (status && status[1] === "429") return { title: `${company} is busy or limiting this key.`, body: "Wait a minute, then check again." };
  if (status) return { title: `${company} answered with an error (${status[1]}).`, body: "Check again in a moment. The key may be fine." };
  return {
    title: "That check didn't work.",
    body: `Try again. If it keeps failing, quit and reopen Tuvora, or email ${SUPPORT_EMAIL}.`,
  };
}
