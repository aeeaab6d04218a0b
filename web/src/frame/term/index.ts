// The student's term dates: the stored term, its validation and today's place in it.
export {
  TERM_KEY,
  normaliseTerm,
  readStudentTerm,
  saveStudentTerm,
  subscribeStudentTerm,
  validateTermForm,
  termOfForm,
  formOfTerm,
  sameTerm,
  parseDay,
  dayText,
  mondayOf,
  relativeDay,
  studentTermNow,
  type StudentTerm,
  type TermForm,
  type TermNow,
  type TermSource,
} from "./model";
export { termServices, installTermServices, DEFAULT_TERM_SERVICES, type TermServices } from "./services";
