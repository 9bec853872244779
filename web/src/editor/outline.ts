// Headings of levels 1 to 4 for the outline drawer, one per matching line (fenced code included).

export interface OutlineItem {
  level: 1 | 2 | 3 | 4;
  text: string;
  /** 0-based line index. */
  line: number;
}

const headingLine = /^(#{1,4})\s+(.+)$/;

export function extractOutline(text: string): OutlineItem[] {
  const items: OutlineItem[] = [];
  // The same line breaks the editor splits on, so that line indexes agree with its lines.
  text.split(/\r\n?|\n/).forEach((line, index) => {
    const m = headingLine.exec(line);
    if (m) items.push({ level: m[1].length as OutlineItem['level'], text: m[2].trim(), line: index });
  });
  return items;
}
