// The chosen tool's models and the chosen model and effort, following the tool and the settings.
import { useEffect, useState } from 'react';
import { getAppConfig, setAppConfig } from '../../common';
import { type AgentKind, listAgentModels, type ModelEntry } from '..';
import { effortFor, effortKey, modelFor, modelKey } from './choice';

export interface AgentModelsState {
  models: ModelEntry[];
  /** The model the tool itself is configured with. */
  configuredModel: string | null;
  /** The chosen model id; empty for the tool's own default. */
  model: string;
  /** The chosen effort; empty for the tool's own default. */
  effort: string;
  pickModel(id: string): void;
  pickEffort(id: string): void;
}

export function useAgentModels(kind: AgentKind): AgentModelsState {
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [configuredModel, setConfiguredModel] = useState<string | null>(null);
  const [model, setModel] = useState('');
  const [effort, setEffort] = useState('');

  useEffect(() => {
    setEffort(effortFor(kind, getAppConfig));
    setModels([]);
    setConfiguredModel(null);
    setModel('');
    let alive = true;
    listAgentModels(kind).then(
      (answer) => {
        if (!alive) return;
        setModels(answer.models);
        setConfiguredModel(answer.current);
        setModel(modelFor(kind, answer.models, getAppConfig));
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [kind]);

  const pickModel = (id: string) => {
    setModel(id);
    setAppConfig(modelKey(kind), id);
  };

  const pickEffort = (id: string) => {
    setEffort(id);
    setAppConfig(effortKey(kind), id);
  };

  return { models, configuredModel, model, effort, pickModel, pickEffort };
}
