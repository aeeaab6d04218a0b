// The status record the application keeps of the AI: the route, the models in use and the notes
// folder, read in one go.
import { readSettings } from "../frame";
import { isDesktop, secretExists } from "../shell";
import { aiNotes, type NotesSummary } from "./notes";
import { loadProvidersStatus, type ProvidersStatus } from "./providers";
import { defaultModels, modelFor } from "./registry";
import { readAiRoute, type AiRoute } from "./route";
import type { ProviderId } from "./types";

export interface DesktopStatus {
  canvas: boolean;
  // True when any provider is active, whichever it is.
  anthropic: boolean;
  models: { quick: string; deep: string };
  model: string;
  vault: NotesSummary | null;
  aiRoute: AiRoute;
  providers: ProvidersStatus | null;
}

export async function readDesktopStatus(): Promise<DesktopStatus> {
  if (!isDesktop()) throw new Error("Status is only available in the Tuvora desktop app");
  const [canvas, providers, settings, vault, aiRoute] = await Promise.all([
    secretExists("canvas_token"),
    loadProvidersStatus().catch(() => null),
    readSettings(),
    aiNotes().summary().catch(() => null),
    readAiRoute(),
  ]);
  let active: ProviderId | null;
  if (providers) active = providers.active;
  else active = (await secretExists("anthropic_api_key")) ? "anthropic" : null;
  let models: { quick: string; deep: string };
  if (active && active !== "anthropic") {
    const picked = providers?.providers.find((p) => p.id === active)?.model ?? null;
    models = { quick: modelFor(active, "quick", picked), deep: modelFor(active, "deep", picked) };
  } else {
    models = { quick: settings.quickModel || defaultModels.anthropic.quick, deep: settings.deepModel || defaultModels.anthropic.main };
  }
  return { canvas: canvas === true, anthropic: active !== null, models, model: models.quick, vault, aiRoute, providers };
}
