// Images pasted or dropped into the editor: which files they are, and the references they leave.

const isImage = (type: string) => type.startsWith('image/');

export function pastedImageFiles(data: DataTransfer | null | undefined): File[] {
  if (!data) return [];
  const files: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file' || !isImage(item.type)) continue;
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return files;
}

export function droppedImageFiles(data: DataTransfer | null | undefined): File[] {
  if (!data) return [];
  return Array.from(data.files ?? []).filter((f) => isImage(f.type));
}

/** One reference line per stored image name. */
export function imageReferences(names: readonly string[]): string {
  return names.map((name) => `![[${name}]]\n`).join('');
}
