// Notices: the change digest, the notices list and the small pieces kept with them (the detail
// panel, rolling figures, Canvas page addresses, the Canvas token's expiry).
export {
  readDigest,
  takeSnapshot,
  changesBetween,
  mergeSync,
  heldAssessments,
  shownDigest,
  cleanMark,
  announcementKey,
  MAX_ITEMS,
  EMPTY_DIGEST,
  type ChangeItem,
  type ChangeKind,
  type Digest,
  type Snapshot,
  type SyncAssessment,
  type SyncFetched,
} from "./digest";
export { DIGEST_KEY, digestActions, getDigest, subscribeDigest, useDigest } from "./digestStore";
export {
  buildNotices,
  postsOfUnit,
  postNoticeId,
  fromWords,
  type Conversation,
  type Notice,
  type NoticeInput,
  type NoticeLists,
  type Post,
} from "./notices";
export {
  installNoticeSource,
  noticeActions,
  noticeBudget,
  noticesState,
  refreshNotices,
  syncAssessments,
  useNotices,
  type Feed,
  type FeedState,
  type NoticeSource,
  type NoticesState,
} from "./noticesStore";
export {
  changeRows,
  changedHeading,
  rowTime,
  courseAnnouncementsPage,
  conversationPage,
  tokenExpiry,
  suggestedTokenExpiry,
  type ChangeRow,
  type TokenExpiry,
} from "./wording";
export {
  ANNOUNCEMENT_CACHE_MS,
  announcementsKey,
  cachedAnnouncements,
  forgetAnnouncementCache,
  loadAnnouncements,
  useAnnouncements,
  type AnnouncementLoad,
  type AnnouncementUnit,
} from "./announcements";
export { DetailPanel, escapeIsOurs, type DetailPanelProps } from "./DetailPanel";
export { RollingNumber } from "./RollingNumber";
export { canvasUnits, forgetNotices } from "./noticesStore";
export { forgetDigest } from "./digestStore";
