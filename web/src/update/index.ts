export {
  useUpdateState,
  getUpdateState,
  checkForUpdate,
  installUpdate,
  skipUpdateVersion,
  clearUpdateNotice,
  restartApp,
  scheduleUpdateCheck,
  appVersion,
  updateErrorMessage,
} from './store';
export type { UpdateState, UpdateInfo } from './store';
export { changelogText } from './changelog';
export { UpdateDialog } from './UpdateDialog';
export type { UpdateDialogProps } from './UpdateDialog';
export { releasePageUrl } from './texts';
