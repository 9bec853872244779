import { describe, expect, it, vi } from 'vitest';

vi.mock('./facilities', () => ({
  invokeFacility: vi.fn(async (name: string, args: { rid: number }) =>
    name === 'http|fetch_send' ? { rid: args.rid, status: 200, statusText: 'OK', url: '', headers: [] } : null,
  ),
}));

const { invokeFacility } = await import('./facilities');
const { nativeFetch } = await import('./native_fetch');

describe('nativeFetch', () => {
  it('hands the byte limit to the native side only when one is given', async () => {
    await nativeFetch('https://example.com/a.png', { maxBytes: 1024 });
    await nativeFetch('https://example.com/b.png');
    const sends = vi.mocked(invokeFacility).mock.calls.filter(([name]) => name === 'http|fetch_send');
    expect(sends[0][1]).toMatchObject({ url: 'https://example.com/a.png', max_bytes: 1024 });
    expect(sends[1][1]).not.toHaveProperty('max_bytes');
  });
});
