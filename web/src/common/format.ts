// Small texts that several screens show: file names, ages and sizes.

// Control characters cannot stand in a file name on Windows.
// eslint-disable-next-line no-control-regex
const UNSAFE_CHARS = /[\\/:*?<>|"\u0000-\u001f]/g;
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;

/** A title turned into a file name that every file system accepts. */
export function safeFileName(text: string): string {
  let name = text.replace(UNSAFE_CHARS, '_').replace(/\s+/g, ' ').trim();
  name = name.replace(/^\.+/, '').replace(/[. ]+$/, '');
  if (name === '') return '未命名';
  return RESERVED.test(name) ? `_${name}` : name;
}

/** "刚刚", "5 分钟前", "3 小时前", "2 天前", else the local month/day of `time`. */
export function relativeTime(time: number, now: number): string {
  const minutes = Math.floor(Math.max(0, now - time) / 60_000);
  if (minutes < 1) return '刚刚';
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days} 天前`;
  const date = new Date(time);
  return `${date.getMonth() + 1}/${date.getDate()}`;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}
