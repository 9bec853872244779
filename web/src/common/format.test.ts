import { describe, expect, it } from 'vitest';
import { formatSize, relativeTime, safeFileName } from './format';

describe('safeFileName', () => {
  it.each([
    [' a:b ', 'a_b'],
    ['con.txt', '_con.txt'],
    ['CON', '_CON'],
    ['lpt9.md', '_lpt9.md'],
    ['console', 'console'],
    ['com10', 'com10'],
    ['...', '未命名'],
    ['', '未命名'],
    ['a\\b/c*d?e<f>g|h"i', 'a_b_c_d_e_f_g_h_i'],
    ['tab\there\nnew', 'tab_here_new'],
    ['many   inner \u3000 spaces', 'many inner spaces'],
    ['..hidden', 'hidden'],
    ['trailing. . ', 'trailing'],
  ])('%j gives %j', (input, expected) => {
    expect(safeFileName(input)).toBe(expected);
  });
});

describe('relativeTime', () => {
  const now = new Date(2026, 2, 10, 12, 0, 0).getTime();
  it.each([
    [now - 59_000, '刚刚'],
    [now + 5_000, '刚刚'],
    [now - 60_000, '1 分钟前'],
    [now - 59 * 60_000, '59 分钟前'],
    [now - 61 * 60_000, '1 小时前'],
    [now - 23 * 3_600_000, '23 小时前'],
    [now - 29 * 86_400_000, '29 天前'],
    [new Date(2026, 1, 8, 9, 0).getTime(), '2/8'],
  ])('%s gives %j', (time, expected) => {
    expect(relativeTime(time, now)).toBe(expected);
  });
});

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_500_000, '5.2 MB'],
  ])('%d bytes give %j', (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });
});
