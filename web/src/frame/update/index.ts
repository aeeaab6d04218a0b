// Updates and the install location: the update model and its store, the failure classification and
// wording, progress, the location query and its sentences, the move button and the update banner.
export {
  reduce,
  initialUpdateState,
  canCheck,
  canDownload,
  canRestart,
  bannerKey,
  showBanner,
  bannerState,
  type UpdateState,
  type UpdateAction,
  type Phase,
  type Failure,
  type Release,
  type BannerState,
} from "./model";
export { classifyFailure } from "./classify";
export {
  failureWording,
  phaseWording,
  formatBytes,
  progressFraction,
  progressPercent,
  progressWording,
  progressAmount,
  DOWNLOAD_PAGE,
  SUPPORT_EMAIL,
  type FailureWording,
} from "./wording";
export { getInstallLocation, useInstallLocation, locationReason, moveFailure, resetInstallLocation } from "./location";
export { useUpdater, updateStore, SEEN_KEY, resetUpdateStore, type Updater } from "./store";
export { appVersion, type InstallLocation, type InstallKind } from "./api";
export { UpdateProgress, ReleaseNotes } from "./Progress";
export { MoveToApplicationsButton } from "./MoveButton";
export { UpdateBanner } from "./UpdateBanner";
