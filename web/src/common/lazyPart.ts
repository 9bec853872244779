// A component that comes in a chunk of its own, loaded at its first render: an area's door offers
// its rarely opened parts this way, so that the first screen does not carry their code.
import { lazy, type ComponentType } from 'react';

export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>) {
  return lazy(() => load().then((component) => ({ default: component })));
}
