// The cards of the General section of settings.
export { AppearanceCard } from "./AppearanceCard";
export { NotificationsCard } from "./NotificationsCard";
export { RecordingsCard, audioDaysOf } from "./RecordingsCard";
export { TermCard } from "./TermCard";
export { UpdatesCard } from "./UpdatesCard";
export { WidgetsCard } from "./WidgetsCard";
