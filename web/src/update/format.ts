// The update dialog's figures: download percent, sizes in MB and the release date.

export function progressPercent(received: number, total: number | null): number | null {
  if (total === null || total === 0) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

export function formatMB(bytes: number): string {
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

/** The first ten characters when they read YYYY-MM-DD, else null. */
export function releaseDate(date: string | null): string | null {
  if (!date) return null;
  const head = date.slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(head) ? head : null;
}
