// The main screen while a workspace is open: toolbar, conflict bar, and the row of the file tree,
// the editor and preview split, and the agent panel. It holds the screen's own state, derives
// what the panes share from the workspace model and hands every feature its handlers.
import { Suspense, useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import type { AgentSeed } from '../agent/panel';
import { lazyPart, useAppearance, useLatest } from '../common';
import { createScrollSync, EditorPane } from '../editor';
import { PreviewPane } from '../preview';
import { useUpdateState } from '../update';
import { ConflictBar, useTreeHandlers, type VaultState } from '../vault';
import { imageNamesOf, useWorkspaceArticle } from './articleInputs';
import { defaultSplitPct } from './split';
import { Toolbar } from './Toolbar';
import { initialScreen, screenReducer } from './screenState';
import { useArticleActions } from './useArticleActions';
import { useEditorWiring } from './useEditorWiring';
import { useFlashStatus } from './useFlashStatus';
import { usePreviewArticle } from './usePreviewArticle';
import { createEditPulse, useSavingMark } from './useSavingMark';
import { useSplitDrag } from './useSplitDrag';
import { useTypeset } from './useTypeset';
import type { ViewMode } from './viewModes';
import { WorkspaceDialogs } from './WorkspaceDialogs';
import { WorkspaceTree } from './WorkspaceTree';
import { splitTexts } from './workspaceTexts';

// The agent panel comes in its own chunk, loaded at its first opening; it stays mounted after.
const AgentPanel = lazyPart(() => import('../agent/panel').then((m) => m.AgentPanel));

export interface WorkspaceProps {
  vault: VaultState;
}

export function Workspace({ vault }: WorkspaceProps) {
  // Mounted with the screen so that the "system" appearance is followed while a workspace is open.
  const appearance = useAppearance();
  const [status, flashStatus] = useFlashStatus();
  const [viewMode, setViewMode] = useState<ViewMode>('split');
  const [splitPct, setSplitPct] = useState(() => defaultSplitPct(window.innerWidth));
  const [sync] = useState(createScrollSync);
  const [screen, dispatch] = useReducer(screenReducer, initialScreen);
  const splitRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<HTMLElement>(null);

  const article = useWorkspaceArticle(vault);
  const { active, activeId, inputs } = article;
  const rendered = usePreviewArticle(inputs, activeId);
  const [edits] = useState(createEditPulse);
  const saving = useSavingMark(inputs.text, activeId, edits);

  useEffect(() => {
    if (vault.error) flashStatus(vault.error);
  }, [vault.error, flashStatus]);

  const update = useUpdateState();
  const importParent = screen.importParent;
  const tree = useTreeHandlers(vault, flashStatus);
  const latest = useLatest({ vault, inputs, active });
  const actions = useArticleActions(latest, flashStatus, screen.dialog === 'publish');
  const latestVault = useCallback(() => latest.current.vault, [latest]);

  const { onEditorChange, onEditorEdit } = useEditorWiring(latestVault, activeId, edits);
  // The import's code comes with its first use, as its dialog does: the first screen has no need of it.
  const onImport = useCallback(
    (url: string, withImages: boolean, setProgress: (text: string) => void) =>
      import('../import').then(({ runImport }) =>
        runImport(
          { vault: () => latest.current.vault, imageNames: () => imageNamesOf(latest.current.vault.images), flashStatus },
          url,
          importParent,
          withImages,
          setProgress,
        ),
      ),
    [latest, flashStatus, importParent],
  );
  const closePublish = useCallback(() => dispatch({ type: 'closePublish' }), []);
  const onToggleAgent = useCallback(() => dispatch({ type: 'toggleAgent' }), []);
  const onCloseAgent = useCallback(() => dispatch({ type: 'closeAgent' }), []);
  const onBeforeAgentRun = useCallback(() => latest.current.vault.flush(), [latest]);
  const openAgent = useCallback((seed: AgentSeed) => dispatch({ type: 'seedAgent', seed }), []);
  const renderTypeset = useTypeset({
    vault,
    latestVault,
    customThemes: article.customThemes,
    linkFootnotes: article.linkFootnotes,
    appearance,
    flashStatus,
    openAgent,
  });

  // The preview's element is kept while what it shows is unchanged: a keystroke that the preview
  // has not caught up with yet does not walk the rendered article again.
  const resizeKey = `${viewMode}:${splitPct}`;
  const { theme } = inputs;
  const density = article.density;
  const previewPane = useMemo(
    () => <PreviewPane article={rendered} theme={theme} densityName={density} sync={sync} resizeKey={resizeKey} />,
    [rendered, theme, density, sync, resizeKey],
  );
  const split = useSplitDrag(splitRef, editorRef, setSplitPct);
  const preview = viewMode === 'preview';

  return (
    <div className="app">
      <Toolbar
        viewMode={viewMode}
        onViewMode={setViewMode}
        status={status}
        docName={active?.name ?? ''}
        saving={saving}
        onCopy={actions.onCopy}
        copying={actions.copying}
        onExportImage={actions.onExportImage}
        exporting={actions.exporting}
        onOpenDraftBox={() => dispatch({ type: 'open', dialog: 'draftBox' })}
        onPublish={() => dispatch({ type: 'open', dialog: 'publish' })}
        onOpenSettings={() => dispatch({ type: 'open', dialog: 'settings' })}
        onOpenMarkdownGuide={() => dispatch({ type: 'open', dialog: 'guide' })}
        hasUpdate={update.phase === 'available' || update.phase === 'downloading' || update.phase === 'ready'}
        onOpenUpdate={() => dispatch({ type: 'open', dialog: 'update' })}
        agentOpen={screen.agentOpen}
        onToggleAgent={onToggleAgent}
        typeset={renderTypeset}
      />
      <ConflictBar conflicts={vault.conflicts} drafts={vault.drafts} onTakeDisk={vault.takeDisk} onKeepMine={vault.keepMine} />
      <main className={preview ? 'workspace mode-preview' : 'workspace'}>
        <WorkspaceTree vault={vault} tree={tree} activeId={activeId} dispatch={dispatch} />
        <div className="split" ref={splitRef}>
          <EditorPane
            ref={editorRef}
            value={inputs.text}
            draftId={activeId}
            onChange={onEditorChange}
            onEdit={onEditorEdit}
            collapsed={preview}
            widthPct={splitPct}
            saving={saving}
            sync={sync}
            jumpRequest={tree.jumpRequest}
            imageNames={article.imageNames}
            onAddImage={tree.onAddImage}
          />
          <div
            className="split-bar"
            role="separator"
            aria-orientation="vertical"
            title={splitTexts.barTitle}
            onPointerDown={split.onPointerDown}
            onDoubleClick={split.onDoubleClick}
          />
          {previewPane}
        </div>
        {screen.agentCreated && (
          <Suspense fallback={null}>
            <AgentPanel
              open={screen.agentOpen}
              vaultDir={vault.dir ?? ''}
              activeId={activeId}
              onClose={onCloseAgent}
              onBeforeRun={onBeforeAgentRun}
              seed={screen.agentSeed}
            />
          </Suspense>
        )}
      </main>
      <WorkspaceDialogs
        screen={screen}
        dispatch={dispatch}
        onImport={onImport}
        publishTitle={actions.publishTitle}
        buildPublishHtml={actions.buildPublishHtml}
        onClosePublish={closePublish}
        flashStatus={flashStatus}
      />
    </div>
  );
}
