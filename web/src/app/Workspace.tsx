// The main screen while a workspace is open: toolbar, conflict bar, and the row of the file tree,
// the editor and preview split, and the agent panel. It holds the screen's own state, derives
// what the panes share from the workspace model and hands every feature its handlers.
import { Suspense, useCallback, useDeferredValue, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { createScrollSync, EditorPane } from '../editor';
import { copyArticle, exportLongImage, useHeadFirst, PreviewPane } from '../preview';
import {
  articleTitle,
  densityName,
  densityScale,
  highlighterReady,
  loadHighlighter,
  renderArticle,
  renderImagesFrom,
  type RenderOptions,
} from '../render';
import {
  askAgentForTheme,
  deleteThemeAction,
  themeInUse,
  TypesetPopover,
  useCustomThemes,
  useSelectNewCustomTheme,
} from '../themes';
import { UpdateDialog, useUpdateState } from '../update';
import { ConflictBar, FileTree, activeDraftOf, baseName, useTreeHandlers } from '../vault';
import type { VaultImages } from '../render';
import type { VaultState } from '../vault';
import { lazyPart, useAppearance, useLatest } from '../common';
import { MarkdownGuideDialog } from '../dialogs';
import { ImportDialog, runImport } from '../import';
import { DraftBoxDialog, PublishDialog, SettingsDialog } from '../wechat';
import { usePreviewText, useRenderAhead, useRenderedArticle, type RenderCache } from './previewRender';
import { defaultSplitPct } from './split';
import { Toolbar } from './Toolbar';
import { initialScreen, screenReducer } from './screenState';
import { useFlashStatus } from './useFlashStatus';
import { createEditPulse, useSavingMark } from './useSavingMark';
import { useSplitDrag } from './useSplitDrag';
import type { ViewMode } from './viewModes';
import { splitTexts } from './workspaceTexts';

// What the first screen does not show comes in its own chunks, loaded after the screen is up: the
// dialogs (closed at first; their areas' doors load them at first use) and the agent panel
// (mounted at its first opening).
const AgentPanel = lazyPart(() => import('../agent/panel').then((m) => m.AgentPanel));

export interface WorkspaceProps {
  vault: VaultState;
}

/** File names of the workspace's images, each once, in the order of the images map. */
function imageNamesOf(images: VaultImages): string[] {
  const seen = new Set<string>();
  for (const path of Object.keys(images)) seen.add(baseName(path));
  return [...seen];
}

export function Workspace({ vault }: WorkspaceProps) {
  // Mounted with the screen so that the "system" appearance is followed while a workspace is open.
  const appearance = useAppearance();
  const [status, flashStatus] = useFlashStatus();
  const [viewMode, setViewMode] = useState<ViewMode>('split');
  const [splitPct, setSplitPct] = useState(() => defaultSplitPct(window.innerWidth));
  const [copying, setCopying] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [highlighterOk, setHighlighterOk] = useState(highlighterReady);
  const [sync] = useState(createScrollSync);
  const [screen, dispatch] = useReducer(screenReducer, initialScreen);
  const splitRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<HTMLElement>(null);

  // ---- derived from the workspace model

  const active = activeDraftOf(vault.drafts, vault.prefs);
  const activeId = active?.id ?? '';
  const activeText = active?.content ?? '';
  const renderImages = useMemo(() => renderImagesFrom(vault.images), [vault.images]);
  const imageNames = useMemo(() => imageNamesOf(vault.images), [vault.images]);
  const customThemes = useCustomThemes();
  const theme = themeInUse(customThemes, vault.prefs.themeId);
  const scale = densityScale(vault.prefs.densityId);
  const density = densityName(vault.prefs.densityId);
  const linkFootnotes = vault.prefs.linkFootnotes === true;
  const renderOptions = useMemo<RenderOptions>(() => ({ linkFootnotes }), [linkFootnotes]);
  const renderCache = useRef<RenderCache | null>(null);
  // Typing runs ahead of the preview: the render follows when the page has time for it.
  const previewSource = usePreviewText(activeText, activeId, renderCache.current?.cost ?? 0);
  useRenderAhead(renderCache, previewSource, theme, renderImages, scale, renderOptions, highlighterOk);
  const previewDraft = useMemo(() => ({ text: previewSource, draftId: activeId }), [previewSource, activeId]);
  const previewText = useHeadFirst(useDeferredValue(previewDraft), previewSource, activeId);
  const rendered = useRenderedArticle(renderCache, previewText, theme, renderImages, scale, renderOptions, highlighterOk);
  const [edits] = useState(createEditPulse);
  const saving = useSavingMark(activeText, activeId, edits);

  // ---- the screen's effects

  useEffect(() => {
    if (highlighterReady()) return;
    let alive = true;
    void loadHighlighter().then(() => {
      if (alive) setHighlighterOk(highlighterReady());
    });
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (vault.error) flashStatus(vault.error);
  }, [vault.error, flashStatus]);

  // ---- dialogs

  const update = useUpdateState();
  const publishOpen = screen.dialog === 'publish';
  const importParent = screen.importParent;

  // ---- handlers

  const tree = useTreeHandlers(vault, flashStatus);
  const latest = useLatest({ vault, activeText, theme, renderImages, scale, renderOptions });

  const onEditorChange = useCallback(
    (text: string) => {
      if (activeId) latest.current.vault.setDraftContent(activeId, text);
    },
    [latest, activeId],
  );
  // A long draft's text comes when typing pauses; the edit itself is news at once.
  const onEditorEdit = useCallback(
    (handOver: (() => void) | null) => {
      edits.pulse();
      if (activeId && handOver) latest.current.vault.draftEdited(activeId, handOver);
    },
    [latest, activeId, edits],
  );

  const onImport = useCallback(
    (url: string, withImages: boolean, setProgress: (text: string) => void) =>
      runImport(
        { vault: () => latest.current.vault, imageNames: () => imageNamesOf(latest.current.vault.images), flashStatus },
        url,
        importParent,
        withImages,
        setProgress,
      ),
    [latest, flashStatus, importParent],
  );

  // The copy renders the editor's current text, not the deferred one the preview shows.
  const onCopy = useCallback(() => {
    const now = latest.current;
    void copyArticle(
      { text: now.activeText, theme: now.theme, images: now.renderImages, scale: now.scale, options: now.renderOptions },
      { flashStatus, setCopying },
    );
  }, [latest, flashStatus]);

  // The long image, like the copy, renders the editor's current text.
  const onExportImage = useCallback(() => {
    const now = latest.current;
    void exportLongImage(
      {
        text: now.activeText,
        theme: now.theme,
        images: now.renderImages,
        scale: now.scale,
        options: now.renderOptions,
        draftName: activeDraftOf(now.vault.drafts, now.vault.prefs)?.name,
      },
      { flashStatus, setExporting },
    );
  }, [latest, flashStatus]);

  // Worked out when the publish dialog opens or closes, from the editor's text at that moment.
  const publishTitle = useMemo(() => {
    const now = latest.current;
    const body = renderArticle(now.activeText, now.theme, now.renderImages, now.scale, now.renderOptions).body;
    return articleTitle(body) || activeDraftOf(now.vault.drafts, now.vault.prefs)?.name || '';
    // publishOpen is the moment to work it out again, not an input.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [latest, publishOpen]);
  const buildPublishHtml = useCallback(async () => {
    await loadHighlighter();
    const now = latest.current;
    return renderArticle(now.activeText, now.theme, now.renderImages, now.scale, now.renderOptions).html;
  }, [latest]);
  const closePublish = useCallback(() => dispatch({ type: 'closePublish' }), []);

  const onToggleAgent = useCallback(() => dispatch({ type: 'toggleAgent' }), []);
  const onCloseAgent = useCallback(() => dispatch({ type: 'closeAgent' }), []);

  // ---- custom themes and the typesetting popover

  const selectTheme = useCallback((id: string) => latest.current.vault.setPrefs({ themeId: id }), [latest]);
  useSelectNewCustomTheme(customThemes, selectTheme);
  const onAskAgentForTheme = useCallback(() => {
    void askAgentForTheme({
      flashStatus,
      openAgent: (seed) => dispatch({ type: 'seedAgent', seed }),
    });
  }, [flashStatus]);
  const onDeleteTheme = useCallback(
    (id: string) =>
      void deleteThemeAction(id, {
        currentThemeId: () => latest.current.vault.prefs.themeId,
        selectTheme,
        flashStatus,
      }),
    [latest, selectTheme, flashStatus],
  );
  const renderTypeset = (close: () => void) => (
    <TypesetPopover
      themeId={vault.prefs.themeId}
      onThemeChange={selectTheme}
      customThemes={customThemes ?? []}
      onDeleteTheme={onDeleteTheme}
      onAskAgent={() => {
        close();
        onAskAgentForTheme();
      }}
      densityId={vault.prefs.densityId}
      onDensityChange={(id) => vault.setPrefs({ densityId: id })}
      linkFootnotes={linkFootnotes}
      onLinkFootnotes={(on) => vault.setPrefs({ linkFootnotes: on })}
      appearance={appearance.appearance}
      onAppearance={appearance.setAppearance}
    />
  );
  const onBeforeAgentRun = useCallback(() => latest.current.vault.flush(), [latest]);

  // The preview's element is kept while what it shows is unchanged: a keystroke that the preview
  // has not caught up with yet does not walk the rendered article again.
  const resizeKey = `${viewMode}:${splitPct}`;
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
        onCopy={onCopy}
        copying={copying}
        onExportImage={onExportImage}
        exporting={exporting}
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
        <FileTree
          vaultDir={vault.dir ?? ''}
          onChangeVault={() => void vault.chooseVault()}
          tree={vault.tree}
          drafts={vault.drafts}
          activeId={activeId}
          images={vault.images}
          usedImageRefs={tree.usedImageRefs}
          onOpen={(id) => vault.setPrefs({ activeId: id })}
          onLocateImage={tree.onLocateImage}
          onReveal={(path) => void tree.onReveal(path)}
          onNewDraft={(parent) => void tree.onNewDraft(parent)}
          onNewFolder={(parent) => void tree.onNewFolder(parent)}
          onImportUrl={(parent) => dispatch({ type: 'openImport', parent })}
          onRename={(path, name) => void tree.onRename(path, name)}
          onDelete={(path) => void tree.onDelete(path)}
          onMove={(path, toParent) => void tree.onMove(path, toParent)}
          onCleanupImages={() => void tree.onCleanupImages()}
        />
        <div className="split" ref={splitRef}>
          <EditorPane
            ref={editorRef}
            value={activeText}
            draftId={activeId}
            onChange={onEditorChange}
            onEdit={onEditorEdit}
            collapsed={preview}
            widthPct={splitPct}
            saving={saving}
            sync={sync}
            jumpRequest={tree.jumpRequest}
            imageNames={imageNames}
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
      <Suspense fallback={null}>
        <ImportDialog
          open={screen.dialog === 'import'}
          onClose={() => dispatch({ type: 'close', dialog: 'import' })}
          parent={importParent}
          onImport={onImport}
        />
        <PublishDialog
          open={publishOpen}
          onClose={closePublish}
          defaultTitle={publishTitle}
          buildHtml={buildPublishHtml}
          onFlash={flashStatus}
          onOpenSettings={() => dispatch({ type: 'open', dialog: 'settings' })}
          target={screen.target}
          targetDigest={screen.targetDigest}
          onOpenDraftBox={() => dispatch({ type: 'open', dialog: 'draftBox' })}
          onClearTarget={() => dispatch({ type: 'clearTarget' })}
        />
        <DraftBoxDialog
          open={screen.dialog === 'draftBox'}
          onClose={() => dispatch({ type: 'close', dialog: 'draftBox' })}
          onPickTarget={(target, digest) => dispatch({ type: 'pickTarget', target, digest })}
          onOpenSettings={() => dispatch({ type: 'open', dialog: 'settings' })}
        />
        <SettingsDialog
          open={screen.dialog === 'settings'}
          onClose={() => dispatch({ type: 'close', dialog: 'settings' })}
          onOpenUpdate={() => dispatch({ type: 'open', dialog: 'update' })}
        />
        <MarkdownGuideDialog open={screen.dialog === 'guide'} onClose={() => dispatch({ type: 'close', dialog: 'guide' })} />
        <UpdateDialog open={screen.dialog === 'update'} onClose={() => dispatch({ type: 'close', dialog: 'update' })} />
      </Suspense>
    </div>
  );
}
