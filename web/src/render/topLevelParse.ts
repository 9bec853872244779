// Where the HTML parser is back at the top of the body with nothing to reopen, as a parser that
// follows the standard's tokenizer and tree construction (parse5) finds it. The article's cutting
// asks it only where its own quick rules do not know the parser's state (a tangle inside a table,
// foreign content, a select and the like), from the start of the piece under way, where the state
// is known: what such HTML does depends on all of it, and rules kept by hand would miss cases.
// It reads the parser's own state, which parse5 keeps as internals: the version is pinned.
import { html as names, InsertionMode, Parser, TokenizerMode, type DefaultTreeAdapterMap, type Token } from 'parse5';
import { DROPPED_WITH_TEXT, rawTextClose } from './htmlTags';

/** How the sanitiser opens each piece it parses, and so the state every piece starts in. */
const OPENING = '<!DOCTYPE html><body>';
/** Characters handed to the parser at a time. */
const SLICE = 1 << 14;

export interface TopLevelParse {
  /** The points after `from`, in order, where markup starts with the parser back at the top. */
  cuts: number[];
  /**
   * Where a script or style element starts whose text runs to the end (-1: none), when the parse
   * stopped there: what comes before it parses the same without it.
   */
  droppedFrom: number;
}

class TopFinder extends Parser<DefaultTreeAdapterMap> {
  readonly cuts: number[] = [];
  droppedFrom = -1;
  /** Paused where it has found what it was asked. */
  done = false;
  /** Where the article's last "<form" stands. */
  private lastForm: number | undefined;

  constructor(
    private readonly from: number,
    private readonly past: number,
    private readonly lower: () => string,
  ) {
    // The sanitiser's document runs no scripts: "noscript" holds markup there.
    super({ sourceCodeLocationInfo: true, scriptingEnabled: false });
  }

  /** Where `offset` of the parsed text stands in the article. */
  private at(offset: number): number {
    return offset - OPENING.length + this.from;
  }

  /**
   * At `at`, the body open alone, no formatting element to reopen, no template or other mode. A
   * form the parser still holds as open (its element closed by another's end tag) makes a
   * difference to a "<form>" tag alone, which it ignores: none may follow.
   */
  private atTop(at: number): boolean {
    const open = this.openElements;
    return (
      open.stackTop === 1 &&
      open.currentTagId === names.TAG_ID.BODY &&
      this.activeFormattingElements.newest === null &&
      this.insertionMode === InsertionMode.IN_BODY &&
      this.tmplInsertionModeStack.length === 0 &&
      (this.formElement === null || at > (this.lastForm ??= this.lower().lastIndexOf('<form')))
    );
  }

  /** Notes a cut before the markup `token` where the parser is at the top; true: stop there. */
  private stopsBefore(token: Token.Location | null | undefined): boolean {
    const at = this.at(token!.startOffset);
    if (at <= this.from || !this.atTop(at)) return false;
    this.cuts.push(at);
    if (at <= this.past) return false;
    this.stop();
    return true;
  }

  private stop(): void {
    this.done = true;
    this.tokenizer.pause();
  }

  override onStartTag(token: Token.TagToken): void {
    if (this.stopsBefore(token.location)) return;
    super.onStartTag(token);
    if (!DROPPED_WITH_TEXT.has(token.tagName) || this.insertionMode !== InsertionMode.TEXT) return;
    const state = this.tokenizer.state;
    if (state !== TokenizerMode.SCRIPT_DATA && state !== TokenizerMode.RAWTEXT) return;
    if (rawTextClose(this.lower(), token.tagName, this.at(token.location!.endOffset)) >= 0) return;
    this.droppedFrom = this.at(token.location!.startOffset);
    this.stop();
  }

  override onEndTag(token: Token.TagToken): void {
    if (!this.stopsBefore(token.location)) super.onEndTag(token);
  }

  override onComment(token: Token.CommentToken): void {
    if (!this.stopsBefore(token.location)) super.onComment(token);
  }

  override onDoctype(token: Token.DoctypeToken): void {
    if (!this.stopsBefore(token.location)) super.onDoctype(token);
  }
}

/**
 * The article `html` parsed from `from`, a point where the parser is at the top of the body, up to
 * the first point after `past` where it is back there: every such point on the way. `lower` gives
 * the article in lower case.
 */
export function parseToTop(html: string, from: number, past: number, lower: () => string): TopLevelParse {
  const parser = new TopFinder(from, past, lower);
  const tokenizer = parser.tokenizer;
  tokenizer.write(OPENING, false);
  // In slices: the parser reads a string whole, and the rest of a long article is mostly not needed.
  for (let at = from; at < html.length && !parser.done; at += SLICE) {
    const end = Math.min(at + SLICE, html.length);
    tokenizer.write(html.slice(at, end), end === html.length);
  }
  return { cuts: parser.cuts, droppedFrom: parser.droppedFrom };
}
