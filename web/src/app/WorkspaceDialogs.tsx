// The Workspace's dialogs, at most one open at a time; each comes in a chunk of its own at its
// first opening (the web page import's whole area does).
import { Suspense, type Dispatch } from 'react';
import { lazyPart } from '../common';
import { MarkdownGuideDialog } from '../dialogs';
import { UpdateDialog } from '../update';
import { DraftBoxDialog, PublishDialog, SettingsDialog } from '../wechat';
import type { ScreenAction, ScreenState } from './screenState';

const ImportDialog = lazyPart(() => import('../import').then((m) => m.ImportDialog));

export interface WorkspaceDialogsProps {
  screen: ScreenState;
  dispatch: Dispatch<ScreenAction>;
  onImport: (url: string, withImages: boolean, setProgress: (text: string) => void) => Promise<void>;
  publishTitle: string;
  buildPublishHtml: () => Promise<string>;
  onClosePublish: () => void;
  flashStatus: (text: string) => void;
}

export function WorkspaceDialogs({ screen, dispatch, ...props }: WorkspaceDialogsProps) {
  const openSettings = () => dispatch({ type: 'open', dialog: 'settings' });
  const openDraftBox = () => dispatch({ type: 'open', dialog: 'draftBox' });
  return (
    <Suspense fallback={null}>
      <ImportDialog
        open={screen.dialog === 'import'}
        onClose={() => dispatch({ type: 'close', dialog: 'import' })}
        parent={screen.importParent}
        onImport={props.onImport}
      />
      <PublishDialog
        open={screen.dialog === 'publish'}
        onClose={props.onClosePublish}
        defaultTitle={props.publishTitle}
        buildHtml={props.buildPublishHtml}
        onFlash={props.flashStatus}
        onOpenSettings={openSettings}
        target={screen.target}
        targetDigest={screen.targetDigest}
        onOpenDraftBox={openDraftBox}
        onClearTarget={() => dispatch({ type: 'clearTarget' })}
      />
      <DraftBoxDialog
        open={screen.dialog === 'draftBox'}
        onClose={() => dispatch({ type: 'close', dialog: 'draftBox' })}
        onPickTarget={(target, digest) => dispatch({ type: 'pickTarget', target, digest })}
        onOpenSettings={openSettings}
      />
      <SettingsDialog
        open={screen.dialog === 'settings'}
        onClose={() => dispatch({ type: 'close', dialog: 'settings' })}
        onOpenUpdate={() => dispatch({ type: 'open', dialog: 'update' })}
      />
      <MarkdownGuideDialog open={screen.dialog === 'guide'} onClose={() => dispatch({ type: 'close', dialog: 'guide' })} />
      <UpdateDialog open={screen.dialog === 'update'} onClose={() => dispatch({ type: 'close', dialog: 'update' })} />
    </Suspense>
  );
}
