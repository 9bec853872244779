// Publishing to a WeChat Official Account: the publish dialog, the draft box and the account
// settings. Each dialog comes in a chunk of its own at its first opening.
import { lazyPart } from '../common';

export type { DraftTarget } from './types';
export type { PublishDialogProps } from './PublishDialog';

export const PublishDialog = lazyPart(() => import('./PublishDialog').then((m) => m.PublishDialog));
export const DraftBoxDialog = lazyPart(() => import('./draftbox/DraftBoxDialog').then((m) => m.DraftBoxDialog));
export const SettingsDialog = lazyPart(() => import('./settings/SettingsDialog').then((m) => m.SettingsDialog));
