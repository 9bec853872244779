// The editor's news for the workspace model: the text after the user's edits, and each edit as it
// is made (a long draft's text comes when typing pauses; the edit itself is news at once).
import { useCallback } from 'react';
import type { VaultState } from '../vault';
import type { createEditPulse } from './useSavingMark';

export function useEditorWiring(vault: () => VaultState, activeId: string, edits: ReturnType<typeof createEditPulse>) {
  const onEditorChange = useCallback(
    (text: string) => {
      if (activeId) vault().setDraftContent(activeId, text);
    },
    [vault, activeId],
  );
  const onEditorEdit = useCallback(
    (handOver: (() => void) | null) => {
      edits.pulse();
      if (activeId && handOver) vault().draftEdited(activeId, handOver);
    },
    [vault, activeId, edits],
  );
  return { onEditorChange, onEditorEdit };
}
