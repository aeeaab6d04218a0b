// The privacy page: the Privacy section of the settings page, and the "start in incognito"
// preference that the Memory section sets.
export { PrivacySection } from "./PrivacySection";
export {
  INCOGNITO_DEFAULT_KEY,
  readIncognitoDefault,
  setIncognitoDefault,
  subscribeIncognitoDefault,
  useIncognitoDefault,
  applyIncognitoDefaultOnce,
} from "./incognito";
export { destinations, ACCOUNT_ROWS, STATEMENTS, type Destination } from "./content";
