// An in-memory workspace that answers the shell's calls the way the native side does, for the
// model's tests: files with modification times (and, when `stamped`, file stamps and text digests),
// the conflict test of draft_write, free names for new drafts, and vault:change pushed to the
// page's listener.
import type { Draft, TreeEntry, WriteResult } from '../vault';

interface FakeFile {
  content: string;
  mtime: number;
  stamp?: string;
}

type Handler = (payload: unknown) => void;

const MIME: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', svg: 'image/svg+xml' };

function stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function ext(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export class TestWorkspace {
  files = new Map<string, FakeFile>();
  folders = new Set<string>();
  prefs: Record<string, unknown> = {};
  recall: string | null = null;
  dialogAnswer: string | null = null;
  /** Every call as [name, args], in order. */
  calls: [string, Record<string, unknown>][] = [];
  listeners = new Set<Handler>();
  /** Make a command fail with this text (once per entry in the list, or always with `always`). */
  failures = new Map<string, { text: string; always: boolean }>();
  /** Commands whose answer is held until `release` is called. */
  holds = new Map<string, (() => void)[]>();
  held = new Set<string>();
  clock = 1_000_000;
  loadDir: string | null = null;
  /** Whether files carry stamps, as the native side gives them; without, the page has times only. */
  stamped = false;
  private stamps = 0;

  constructor(readonly dir = '/home/u/notes') {}

  tick(): number {
    this.clock += 1000;
    return this.clock;
  }

  /** A new stamp for a file written or renamed, when files carry them. */
  private newStamp(): { stamp?: string } {
    return this.stamped ? { stamp: `st${++this.stamps}` } : {};
  }

  /** What stands in for the native side's digest of a text, given with stamps. */
  digestOf(content: string): string {
    return `digest of ${JSON.stringify(content)}`;
  }

  private digestField(key: 'digest' | 'diskDigest', content: string): Record<string, string> {
    return this.stamped ? { [key]: this.digestOf(content) } : {};
  }

  /** A file written by another program, without telling the page. */
  put(path: string, content: string, mtime = this.tick()) {
    this.files.set(path, { content, mtime, ...this.newStamp() });
  }

  /** Another program's chmod, extended attribute or hard link: text and time stay, the stamp moves. */
  touchMetadata(path: string) {
    const file = this.files.get(path)!;
    this.files.set(path, { ...file, ...this.newStamp() });
  }

  /** Another program's `mv from to`: the file keeps its time and takes the name over. */
  moveOver(from: string, to: string) {
    const file = this.files.get(from)!;
    this.files.delete(from);
    this.files.set(to, { ...file, ...this.newStamp() });
  }

  /** The watcher's report of changed paths. */
  emit(...paths: string[]) {
    for (const listener of [...this.listeners]) listener(paths);
  }

  fail(name: string, text: string, always = false) {
    this.failures.set(name, { text, always });
  }

  hold(name: string) {
    this.held.add(name);
  }

  release(name: string) {
    this.held.delete(name);
    const waiting = this.holds.get(name) ?? [];
    this.holds.delete(name);
    for (const go of waiting) go();
  }

  count(name: string): number {
    return this.calls.filter(([n]) => n === name).length;
  }

  argsOf(name: string): Record<string, unknown>[] {
    return this.calls.filter(([n]) => n === name).map(([, a]) => a);
  }

  tree(): TreeEntry[] {
    const root: TreeEntry[] = [];
    const folderEntries = new Map<string, TreeEntry>();
    const ensureFolder = (path: string): TreeEntry[] => {
      if (path === '') return root;
      const existing = folderEntries.get(path);
      if (existing) return existing.children!;
      const slash = path.lastIndexOf('/');
      const parent = ensureFolder(slash < 0 ? '' : path.slice(0, slash));
      const entry: TreeEntry = { name: path.slice(slash + 1), path, isDir: true, size: 0, updatedAt: 0, children: [] };
      folderEntries.set(path, entry);
      parent.push(entry);
      return entry.children!;
    };
    for (const folder of this.folders) ensureFolder(folder);
    for (const [path, file] of this.files) {
      const slash = path.lastIndexOf('/');
      ensureFolder(slash < 0 ? '' : path.slice(0, slash)).push({
        name: path.slice(slash + 1),
        path,
        isDir: false,
        size: file.content.length,
        updatedAt: file.mtime,
        children: null,
        ...(file.stamp === undefined ? {} : { stamp: file.stamp }),
      });
    }
    const sort = (list: TreeEntry[]) => {
      list.sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : a.name.toLowerCase() < b.name.toLowerCase() ? -1 : 1));
      for (const entry of list) if (entry.children) sort(entry.children);
    };
    sort(root);
    return root;
  }

  private draft(id: string): Draft {
    const file = this.files.get(id)!;
    const name = stem(id.slice(id.lastIndexOf('/') + 1));
    return {
      id,
      name,
      content: file.content,
      updatedAt: file.mtime,
      ...(file.stamp === undefined ? {} : { stamp: file.stamp }),
      ...this.digestField('digest', file.content),
    };
  }

  private handle(name: string, a: Record<string, unknown>): unknown {
    const s = (key: string) => a[key] as string;
    switch (name) {
      case 'vault_recall':
        return this.recall;
      case 'vault_load': {
        this.loadDir = s('dir');
        const paths = [...this.files.keys()];
        const drafts = paths
          .filter((p) => ['md', 'markdown', 'txt'].includes(ext(p)))
          .map((p) => this.draft(p))
          .sort((x, y) => y.updatedAt - x.updatedAt);
        const images: Record<string, string> = {};
        for (const p of paths) if (MIME[ext(p)]) images[p] = `data:${MIME[ext(p)]};base64,${btoa(this.files.get(p)!.content)}`;
        return { drafts, images, prefs: this.prefs[s('dir')] ?? null, tree: this.tree() };
      }
      case 'vault_tree': {
        if (!a.path) return this.tree();
        const path = s('path');
        const find = (list: TreeEntry[]): TreeEntry[] => {
          for (const entry of list) {
            if (entry.path === path) return [entry];
            if (entry.children && path.startsWith(entry.path + '/')) return find(entry.children);
          }
          return [];
        };
        return find(this.tree());
      }
      case 'vault_remember':
      case 'vault_watch':
      case 'entry_reveal':
        return null;
      case 'draft_read': {
        if (!this.files.has(s('id'))) throw `读不了 ${s('id')}：No such file or directory (os error 2)`;
        return this.draft(s('id'));
      }
      case 'draft_write': {
        const id = s('id');
        const file = this.files.get(id);
        const base = a.baseStamp as string | undefined;
        const moved = file !== undefined && Math.abs(file.mtime - (a.baseUpdatedAt as number)) > 1;
        const replaced = base !== undefined && file?.stamp !== undefined && base !== file.stamp;
        // The base text still there excuses a new stamp under the same time, never a new time.
        const sameText = a.baseDigest !== undefined && file !== undefined && a.baseDigest === this.digestOf(file.content);
        if (file && (moved || (replaced && !sameText))) {
          const disk = file.stamp === undefined ? {} : { diskStamp: file.stamp };
          return {
            status: 'conflict',
            diskContent: file.content,
            diskUpdatedAt: file.mtime,
            ...disk,
            ...this.digestField('diskDigest', file.content),
          } satisfies WriteResult;
        }
        const mtime = this.tick();
        const stamp = this.newStamp();
        this.files.set(id, { content: s('content'), mtime, ...stamp });
        return { status: 'ok', updatedAt: mtime, ...stamp, ...this.digestField('digest', s('content')) } satisfies WriteResult;
      }
      case 'draft_create': {
        const parent = s('parent');
        const clean = s('name');
        for (let n = 1; ; n++) {
          const candidate = n === 1 ? `${clean}.md` : `${clean} ${n}.md`;
          const rel = parent ? `${parent}/${candidate}` : candidate;
          if (this.files.has(rel)) continue;
          const mtime = this.tick();
          const stamp = this.newStamp();
          this.files.set(rel, { content: s('content'), mtime, ...stamp });
          return {
            id: rel,
            name: clean,
            content: s('content'),
            updatedAt: mtime,
            ...stamp,
            ...this.digestField('digest', s('content')),
          } satisfies Draft;
        }
      }
      case 'dir_create': {
        const rel = s('parent') ? `${s('parent')}/${s('name')}` : s('name');
        this.folders.add(rel);
        return rel;
      }
      case 'entry_rename':
      case 'entry_move': {
        const from = s('path');
        const slash = from.lastIndexOf('/');
        let to: string;
        if (name === 'entry_rename') {
          const parent = slash < 0 ? '' : from.slice(0, slash);
          let newName = s('name');
          if (this.files.has(from) && ext(from) && ext(newName) !== ext(from)) newName = `${newName}.${ext(from)}`;
          to = parent ? `${parent}/${newName}` : newName;
        } else {
          const base = from.slice(slash + 1);
          to = s('toParent') ? `${s('toParent')}/${base}` : base;
        }
        const move = (p: string) => (p === from ? to : p.startsWith(from + '/') ? to + p.slice(from.length) : p);
        // A file renamed itself gets a new change time, so a new stamp; one in a moved folder does not.
        this.files = new Map([...this.files].map(([p, f]) => [move(p), p === from ? { ...f, ...this.newStamp() } : f]));
        this.folders = new Set([...this.folders].map(move));
        return to;
      }
      case 'entry_delete': {
        const path = s('path');
        const gone = (p: string) => p === path || p.startsWith(path + '/');
        for (const p of [...this.files.keys()]) if (gone(p)) this.files.delete(p);
        for (const p of [...this.folders]) if (gone(p)) this.folders.delete(p);
        return null;
      }
      case 'image_read': {
        const file = this.files.get(s('path'));
        if (!file) throw `读不了图片 ${s('path')}：No such file or directory (os error 2)`;
        return `data:${MIME[ext(s('path'))]};base64,${btoa(file.content)}`;
      }
      case 'image_write': {
        const rel = `images/${s('name')}`;
        this.files.set(rel, { content: 'img', mtime: this.tick(), ...this.newStamp() });
        return rel;
      }
      case 'prefs_write':
        this.prefs[s('dir')] = a.prefs;
        return null;
      case 'file_save':
        return null;
      default:
        throw `Command ${name} not found`;
    }
  }

  /** Stands in for invokeCommand. */
  invoke = (name: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push([name, args]);
    const run = () => {
      const failure = this.failures.get(name);
      if (failure) {
        if (!failure.always) this.failures.delete(name);
        return Promise.reject(failure.text);
      }
      try {
        return Promise.resolve(this.handle(name, args));
      } catch (err) {
        return Promise.reject(err);
      }
    };
    if (!this.held.has(name)) return run();
    return new Promise((resolve, reject) => {
      const waiting = this.holds.get(name) ?? [];
      waiting.push(() => run().then(resolve, reject));
      this.holds.set(name, waiting);
    });
  };

  /** Stands in for listenEvent. */
  listen = (eventName: string, handler: Handler): Promise<() => void> => {
    if (eventName !== 'vault:change') return Promise.reject('unexpected event');
    this.listeners.add(handler);
    return Promise.resolve(() => this.listeners.delete(handler));
  };

  /** Stands in for openDialog. */
  openDialog = (opts: Record<string, unknown>): Promise<string | null> => {
    this.calls.push(['dialog|open', opts]);
    return Promise.resolve(this.dialogAnswer);
  };
}
