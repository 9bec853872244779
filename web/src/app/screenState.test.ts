import { describe, expect, it } from 'vitest';
import { initialScreen, screenReducer, type ScreenAction, type ScreenState } from './screenState';

const target = { mediaId: 'm1', index: 0 } as unknown as import('../wechat').DraftTarget;
const run = (actions: ScreenAction[], from: ScreenState = initialScreen) => actions.reduce(screenReducer, from);

describe('screenReducer', () => {
  it.each<[string, ScreenAction[], Partial<ScreenState>]>([
    [
      'a dialog opens in place of the one before it',
      [
        { type: 'open', dialog: 'publish' },
        { type: 'open', dialog: 'settings' },
      ],
      { dialog: 'settings' },
    ],
    [
      'closing a dialog that is no longer open leaves the open one',
      [
        { type: 'open', dialog: 'settings' },
        { type: 'close', dialog: 'publish' },
      ],
      { dialog: 'settings' },
    ],
    [
      'closing the open dialog',
      [
        { type: 'open', dialog: 'guide' },
        { type: 'close', dialog: 'guide' },
      ],
      { dialog: null },
    ],
    ['an import remembers its folder', [{ type: 'openImport', parent: 'a/b' }], { dialog: 'import', importParent: 'a/b' }],
    [
      'a picked target opens the publish dialog and survives a trip to the draft box',
      [
        { type: 'pickTarget', target, digest: 'd' },
        { type: 'open', dialog: 'draftBox' },
      ],
      { dialog: 'draftBox', target, targetDigest: 'd' },
    ],
    [
      'closing the publish dialog forgets the target',
      [{ type: 'pickTarget', target, digest: 'd' }, { type: 'closePublish' }],
      { dialog: null, target: null, targetDigest: '' },
    ],
    [
      'a publish close that comes after another dialog opened keeps that dialog',
      [{ type: 'pickTarget', target, digest: 'd' }, { type: 'open', dialog: 'settings' }, { type: 'closePublish' }],
      { dialog: 'settings', target: null },
    ],
    [
      'the agent panel toggles and stays mounted',
      [{ type: 'toggleAgent' }, { type: 'toggleAgent' }],
      { agentOpen: false, agentCreated: true },
    ],
    [
      'a seed opens the agent panel beside an open dialog',
      [
        { type: 'open', dialog: 'guide' },
        { type: 'seedAgent', seed: { at: 1, text: 'x' } },
      ],
      { dialog: 'guide', agentOpen: true, agentCreated: true, agentSeed: { at: 1, text: 'x' } },
    ],
  ])('%s', (_, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });
});
