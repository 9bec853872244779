// Finding the tools: probed when the panel is created and again after a path is saved.
import { useCallback, useEffect, useState } from 'react';
import { getAppConfig } from '../../common';
import { type AgentKind, type AgentProbe, probeAgents } from '..';
import { kindAfterProbe } from './choice';

export interface AgentProbeState {
  probes: AgentProbe[];
  /** A probe has returned at least once. */
  probed: boolean;
  probing: boolean;
  probe(): void;
}

/** `setKind` receives the tool to show once a probe has answered (unchanged unless the setting is unset). */
export function useAgentProbe(setKind: (next: (kind: AgentKind) => AgentKind) => void): AgentProbeState {
  const [probes, setProbes] = useState<AgentProbe[]>([]);
  const [probed, setProbed] = useState(false);
  const [probing, setProbing] = useState(true);

  const probe = useCallback(() => {
    setProbing(true);
    probeAgents()
      .then((list) => {
        setProbes(list);
        setProbed(true);
        setKind((k) => kindAfterProbe(getAppConfig, list, k));
      })
      .catch(() => {})
      .finally(() => setProbing(false));
  }, [setKind]);

  useEffect(probe, [probe]);

  return { probes, probed, probing, probe };
}
