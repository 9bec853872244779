// A draft id as the head line shows it: its folders, then its name without the draft extension.

export function draftPathSegments(draftId: string): string[] {
  const segs = draftId.split('/').filter((s) => s !== '');
  if (segs.length) segs[segs.length - 1] = segs[segs.length - 1].replace(/\.(md|markdown|txt)$/i, '');
  return segs;
}
