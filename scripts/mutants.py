#!/usr/bin/env python3
"""One-line changes to the code, each tried against the suite.

A change that every test still passes (a survivor) is a behaviour no test
pins, or a line that is not a behaviour. The second kind is listed, with its
reason, in scripts/mutants-equivalent.txt; those survivors are reported apart
and do not count against the figure. A line of that list that names no line
of the scope's code as it now is gets named at the start: its code changed.

    scripts/mutants.sh [COUNT] [SEED]    (make mutants COUNT=200 SEED=7 SCOPE=platform)

MUTANT_ONLY=build/mutants/survivors.txt, with an earlier run's COUNT and
SEED, tries only that run's survivors again: whether new tests kill them.
MUTANT_DIR puts the scratch copies elsewhere, for a run beside another.

COUNT mutants (default 10) are drawn from SEED (drawn and printed when not
given): the same seed over the same tree gives the same mutants. SCOPE is
"library" (library/, clients/, console/, window/, prefs/; the default) or
"platform" (platform/system/hunks.cpp, platform/icon/, platform/dos/).

The mutants run in COPIES scratch copies of the tree at once (default 4, under
build/mutants/), each a plain build made once and then rebuilt incrementally
(JOBS compiler jobs each, default 3) for each change. The suite runs with
--stop-on-failure, so a killed mutant costs little; MUTANT_SECONDS (default
300) bounds a mutant's whole run, and a run cut by it counts as killed (the
change hung the suite). A mutant that does not build is not counted.

The changes: comparison, logical and arithmetic operators turned round, a
constant moved by one, TRUE and FALSE swapped, and a statement deleted; never
inside a string, a comment or a preprocessor line.
"""
import os
import queue
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCOPES = {
    'library': ['library', 'clients', 'console', 'window', 'prefs'],
    'platform': ['platform/system/hunks.cpp', 'platform/icon', 'platform/dos'],
}
EQUIVALENT = os.path.join(ROOT, 'scripts', 'mutants-equivalent.txt')

# Operators between spaces only, so that a template's brackets, a sign and
# the stream operators stay as they are.
SWAPS = [('==', '!='), ('!=', '=='), ('<=', '<'), ('>=', '>'), ('<', '<='), ('>', '>='),
         ('&&', '||'), ('||', '&&'), ('+', '-'), ('-', '+')]
SWAP_RE = [(re.compile(r'(?<= )%s(?= )' % re.escape(old)), new) for old, new in SWAPS]
NUMBER_RE = re.compile(r'(?<![\w.])(\d+)(?![\w.])')
BOOL_RE = re.compile(r'\b(TRUE|FALSE)\b')
# A string or character literal, or a comment to the end of the line or of itself.
NOT_CODE_RE = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|//.*$|/\*.*?(?:\*/|$)')
# (void)name; says a parameter goes unused: deleting it is no change.
VOID_RE = re.compile(r'\(void\)\s*\w+;$')
# A definition that begins a line: its name is the word before the first bracket.
FUNCTION_RE = re.compile(r'^[A-Za-z_][\w\s*&:<>,.]*?\b(\w+)\s*\(')
DECLARATION_STARTS = ('return', 'struct', 'static', 'const', 'uint', 'int', 'char', 'BOOL', 'APTR', 'auto')


def scope_files(scope):
    files = []
    for entry in SCOPES[scope]:
        if entry.endswith('.cpp'):
            files.append(entry)
            continue
        for name in sorted(os.listdir(os.path.join(ROOT, entry))):
            if name.endswith('.cpp'):
                files.append(os.path.join(entry, name))
    return files


def code_lines(path):
    """(number, text, function) of each line that holds code: outside block
    comments, not a preprocessor line; function is the name of the last
    definition begun at the line's start above it."""
    in_comment = False
    function = ''
    with open(os.path.join(ROOT, path), encoding='latin-1') as f:
        for n, text in enumerate(f, 1):
            text = text.rstrip('\n')
            s = text.strip()
            m = FUNCTION_RE.match(text)
            if m and not s.endswith(';'):
                function = m.group(1)
            if in_comment:
                if '*/' in s:
                    in_comment = False
                continue
            if s.startswith('/*'):
                in_comment = '*/' not in s
                continue
            if not s or s.startswith(('//', '#', '*')):
                continue
            yield n, text, function


def mutations(text):
    """Every change this line can take: (what, new text)."""
    blank = NOT_CODE_RE.sub(lambda m: ' ' * len(m.group(0)), text)  # same columns, only code
    found = []

    def at(m, rep, what):
        found.append((what, text[:m.start()] + rep + text[m.end():]))

    for pattern, rep in SWAP_RE:
        for m in pattern.finditer(blank):
            at(m, rep, '%s -> %s' % (m.group(0), rep))
    for m in NUMBER_RE.finditer(blank):
        v = int(m.group(1))
        at(m, str(v + 1), '%d -> %d' % (v, v + 1))
        if v > 0:
            at(m, str(v - 1), '%d -> %d' % (v, v - 1))
    for m in BOOL_RE.finditer(blank):
        rep = 'FALSE' if m.group(1) == 'TRUE' else 'TRUE'
        at(m, rep, '%s -> %s' % (m.group(1), rep))
    # A whole statement on its line: a call or an assignment, not the tail of one.
    code = blank.rstrip()
    s = code.strip()
    if (s.endswith(';') and code.count('(') == code.count(')') and ('(' in code or '=' in code)
            and not s.startswith(DECLARATION_STARTS) and not s.startswith(('}', ')')) and not VOID_RE.match(s)):
        indent = text[:len(text) - len(text.lstrip())]
        found.append(('statement deleted', indent + ';'))
    return found


def choose(scope, count, seed):
    """COUNT distinct mutants, a line drawn at random and then one of its changes."""
    rng = random.Random(seed)
    lines = [(path, n, text, fn) for path in scope_files(scope) for n, text, fn in code_lines(path)]
    chosen, seen, tries = [], set(), 0
    while len(chosen) < count and tries < count * 100:
        tries += 1
        path, n, text, function = rng.choice(lines)
        kinds = mutations(text)
        if not kinds:
            continue
        what, new = rng.choice(kinds)
        if (path, n, new) in seen:
            continue
        seen.add((path, n, new))
        chosen.append({'file': path, 'line': n, 'function': function, 'what': what, 'old': text, 'new': new})
    return chosen


def equivalent_list():
    """(file, line text, mutated line text) -> why, from the list beside this
    script. A file may be named with a function, "file:function", for a line
    whose text is found in other functions too; a mutated text of "*" stands
    for every change of the line."""
    known = {}
    if not os.path.exists(EQUIVALENT):
        return known
    with open(EQUIVALENT, encoding='latin-1') as f:
        for text in f:
            text = text.rstrip('\n')
            if not text.strip() or text.startswith('#'):
                continue
            parts = text.split('\t')
            if len(parts) != 4:
                sys.exit('%s: not four fields split by tabs: %s' % (EQUIVALENT, text))
            known[(parts[0], flat(parts[1]), flat(parts[2]))] = parts[3]
    return known


def flat(text):
    """A line with its runs of spaces made one: a realigned line (the
    backslashes of a macro moved) is still the line the list names."""
    return ' '.join(text.split())


def listed(known, m):
    """Why the mutant changes no behaviour, when the list says so."""
    old, new = flat(m['old']), flat(m['new'])
    for where in ('%s:%s' % (m['file'], m['function']), m['file']):
        for change in (new, '*'):
            if (where, old, change) in known:
                return known[(where, old, change)]
    return None


def stale(known, scope):
    """The list's lines for this scope's files that name no line of the code
    as it is now: their code changed, and they are to be written anew."""
    files = scope_files(scope)
    here = {}
    for path in files:
        for n, text, function in code_lines(path):
            here.setdefault(flat(text), set()).update((path, '%s:%s' % (path, function)))
    return sorted({'%s\t%s' % (where, old) for where, old, new in known
                   if where.split(':')[0] in files and where not in here.get(old, ())})


def sync(src, dst):
    """Makes dst's tree (its builds aside) the same as src's, writing only the
    files that differ, so that each copy's build stays incremental."""
    wanted = set()
    for dirpath, dirnames, filenames in os.walk(src):
        rel = os.path.relpath(dirpath, src)
        if rel == '.':
            dirnames[:] = [d for d in dirnames if d not in ('build', '.git')]
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for name in filenames:
            relname = os.path.normpath(os.path.join(rel, name))
            wanted.add(relname)
            a, b = os.path.join(src, relname), os.path.join(dst, relname)
            if os.path.islink(a):
                continue
            with open(a, 'rb') as f:
                data = f.read()
            if os.path.exists(b):
                with open(b, 'rb') as f:
                    if f.read() == data:
                        continue
            with open(b, 'wb') as f:
                f.write(data)
            shutil.copymode(a, b)
    for dirpath, dirnames, filenames in os.walk(dst):
        rel = os.path.relpath(dirpath, dst)
        if rel == '.':
            dirnames[:] = [d for d in dirnames if d != 'build']
        for name in filenames:
            relname = os.path.normpath(os.path.join(rel, name))
            if relname not in wanted:
                os.remove(os.path.join(dst, relname))


RUNNING = set()  # the process groups of the builds and suites running now
RUNNING_LOCK = threading.Lock()


def run(cmd, cwd, log, limit=None):
    """The command's status, or None when it ran past limit seconds (it is
    then ended with all it started)."""
    with open(log, 'w') as out:
        child = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        with RUNNING_LOCK:
            RUNNING.add(child.pid)
        try:
            return child.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            return None
        finally:
            with RUNNING_LOCK:
                RUNNING.discard(child.pid)


def stop(signum, frame):
    """Ended from outside: the builds and suites started go with it, asked
    first, so that the tests' own clean-up (a terminal server of theirs) runs."""
    with RUNNING_LOCK:
        groups = list(RUNNING)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in groups:
            try:
                os.killpg(pid, sig)
            except ProcessLookupError:
                pass
        time.sleep(5)
    os._exit(128 + signum)


class Copy:
    """A scratch copy of the tree with its own plain build."""

    def __init__(self, work, index, jobs):
        self.dir = os.path.join(work, 'copy%d' % index)
        self.src = os.path.join(self.dir, 'src')
        self.jobs = jobs
        os.makedirs(self.src, exist_ok=True)
        # Fixtures the suite reads from beside the tree, when they are there.
        shared, link = os.path.join(os.path.dirname(ROOT), 'shared'), os.path.join(self.dir, 'shared')
        if os.path.isdir(shared) and not os.path.exists(link):
            os.symlink(shared, link)

    def prepare(self):
        sync(ROOT, self.src)
        if run(['cmake', '--preset', 'default'], self.src, os.path.join(self.dir, 'configure.log')) != 0:
            return False
        return self.build() == 0

    def build(self):
        return run(['cmake', '--build', '--preset', 'default', '-j', str(self.jobs)], self.src,
                   os.path.join(self.dir, 'build.log'))

    def slow_tests(self):
        """A ctest pattern of the tests that took more than a second in this
        copy's earlier runs, or None before there were any."""
        costs = os.path.join(self.src, 'build', 'default', 'Testing', 'Temporary', 'CTestCostData.txt')
        if not os.path.exists(costs):
            return None
        names = []
        with open(costs) as f:
            for text in f:
                fields = text.split()
                if len(fields) == 3 and float(fields[2]) > 1.0:
                    names.append(re.sub(r'([.\[\]()*+?^$|\\])', r'\\\1', fields[0]))
        return '^(%s)$' % '|'.join(names) if names else None

    def baseline(self, limit):
        """The tests that fail before any change: they can tell nothing of a
        mutant, and left in they would count every mutant as killed."""
        log = os.path.join(self.dir, 'baseline.log')
        run(['ctest', '--preset', 'default', '-j', str(self.jobs)], self.src, log, limit)
        failing = []
        with open(log, encoding='utf-8', errors='replace') as f:
            for text in f:
                m = re.match(r'\s*\d+ - (\S+) \(', text)
                if m:
                    failing.append(m.group(1))
        return failing

    def test(self, limit, skip=None):
        """The quick tests first and the slow ones only when those pass, each
        part stopping at its first failure: most mutants are killed early.
        skip is a ctest pattern of tests left out."""
        log = os.path.join(self.dir, 'test.log')
        slow = self.slow_tests()
        if slow:
            parts = [['-E', '%s|%s' % (slow, skip) if skip else slow], ['-R', slow] + (['-E', skip] if skip else [])]
        else:
            parts = [['-E', skip] if skip else []]
        ctest = ['ctest', '--preset', 'default', '-j', str(self.jobs), '--stop-on-failure']
        end = time.time() + limit
        for part in parts:
            status = run(ctest + part, self.src, log, max(1, end - time.time()))
            if status != 0:
                break
        if status == 0:
            return True, ''
        if status is None:
            return False, 'suite cut after %ds' % limit
        names = []
        with open(log, encoding='utf-8', errors='replace') as f:
            for text in f:
                m = re.search(r'Test +#\d+: (\S+) ', text)
                if m and 'Passed' not in text and 'Skipped' not in text:
                    names.append(m.group(1))
        return False, names[0] if names else 'suite failed'

    def try_mutant(self, m, limit, skip=None):
        path = os.path.join(self.src, m['file'])
        with open(path, encoding='latin-1') as f:
            original = f.read()
        lines = original.split('\n')
        lines[m['line'] - 1] = m['new']
        try:
            with open(path, 'w', encoding='latin-1') as f:
                f.write('\n'.join(lines))
            # Once more before it counts as not building: a build cut from
            # outside (the machine short of memory) is no fault of the change.
            if self.build() != 0 and self.build() != 0:
                shutil.copy(os.path.join(self.dir, 'build.log'),
                            os.path.join(self.dir, 'unbuilt-%s-%d.log' % (os.path.basename(m['file']), m['line'])))
                return 'unbuilt', ''
            passed, by = self.test(limit, skip)
            return ('survived', '') if passed else ('killed', by)
        finally:
            with open(path, 'w', encoding='latin-1') as f:
                f.write(original)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1] else int(os.environ.get('COUNT') or 10)
    seed_text = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else os.environ.get('SEED', '')
    seed = int(seed_text) if seed_text else random.SystemRandom().randrange(1, 1000000)
    scope = os.environ.get('SCOPE') or 'library'
    if scope not in SCOPES:
        sys.exit('SCOPE is one of: %s' % ', '.join(SCOPES))
    copies = int(os.environ.get('COPIES') or 4)
    jobs = int(os.environ.get('JOBS') or 3)
    limit = int(os.environ.get('MUTANT_SECONDS') or 300)
    work = os.path.abspath(os.environ.get('MUTANT_DIR') or os.path.join(ROOT, 'build', 'mutants'))
    os.makedirs(work, exist_ok=True)

    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)
    mutants = choose(scope, count, seed)
    # MUTANT_ONLY: a survivors.txt of an earlier run; only the mutants it
    # names are tried again (the same seed and count pick them again).
    only = os.environ.get('MUTANT_ONLY')
    if only:
        with open(only, encoding='latin-1') as f:
            again = {tuple(t.rstrip('\n').split('\t')[:3]) for t in f if t.strip()}
        mutants = [m for m in mutants
                   if ('%s:%s' % (m['file'], m['function']), m['old'].strip(), m['new'].strip()) in again]
    known = equivalent_list()
    for entry in stale(known, scope):
        print('listed, but no such line now: %s' % entry, flush=True)
    print('mutants: %d of %s, seed %d, %d copies at -j %d' % (len(mutants), scope, seed, copies, jobs), flush=True)

    pool = [Copy(work, i + 1, jobs) for i in range(min(copies, len(mutants)) or 1)]
    ready = [None] * len(pool)
    starters = [threading.Thread(target=lambda i=i: ready.__setitem__(i, pool[i].prepare())) for i in range(len(pool))]
    for t in starters:
        t.start()
    for t in starters:
        t.join()
    pool = [c for c, ok in zip(pool, ready) if ok]
    if not pool:
        sys.exit('the scratch copies do not build: see %s/copy*/build.log' % work)
    # The suite must pass before any change; what fails then is left out of
    # every mutant's run and named in the figure's line.
    failing = pool[0].baseline(limit * 3)
    skip = '^(%s)$' % '|'.join(re.escape(t) for t in failing) if failing else None
    if failing:
        print('failing before any change, left out: %s' % ', '.join(failing), flush=True)

    todo = queue.Queue()
    for i, m in enumerate(mutants):
        todo.put((i, m))
    lock = threading.Lock()
    done = [0]
    started = time.time()

    def worker(copy):
        while True:
            try:
                i, m = todo.get_nowait()
            except queue.Empty:
                return
            m['result'], m['by'] = copy.try_mutant(m, limit, skip)
            if m['result'] == 'survived' and listed(known, m):
                m['result'] = 'equivalent'
            with lock:
                done[0] += 1
                label = '%s:%d (%s)' % (m['file'], m['line'], m['what'])
                word = {'killed': 'killed', 'survived': 'SURVIVES', 'equivalent': 'equivalent',
                        'unbuilt': 'does not build'}[m['result']]
                tail = '  by ' + m['by'] if m['by'] else ''
                print('[%3d/%d] %-14s %s%s' % (done[0], len(mutants), word + ':', label, tail), flush=True)

    workers = [threading.Thread(target=worker, args=(c,)) for c in pool]
    for t in workers:
        t.start()
    for t in workers:
        t.join()

    by = {k: [m for m in mutants if m['result'] == k] for k in ('killed', 'survived', 'equivalent', 'unbuilt')}
    counted = len(by['killed']) + len(by['survived'])
    with open(os.path.join(work, 'survivors.txt'), 'w', encoding='latin-1') as f:
        for m in by['survived']:
            # As a line of the list of equivalent ones would be, its reason to be written.
            f.write('%s:%s\t%s\t%s\t?\n' % (m['file'], m['function'], m['old'].strip(), m['new'].strip()))
    if by['equivalent']:
        print('\nsurvivors listed apart, each with its reason (%s):' % os.path.relpath(EQUIVALENT, ROOT))
        for m in by['equivalent']:
            print('  %s:%d  %s\n      %s' % (m['file'], m['line'], m['new'].strip(), listed(known, m)))
    if by['survived']:
        print('\nsurvivors (also in build/mutants/survivors.txt):')
        for m in by['survived']:
            print('  %s:%d (%s)\n      %s\n   -> %s' % (m['file'], m['line'], m['what'], m['old'].strip(),
                                                      m['new'].strip()))
    figure = 100.0 * len(by['killed']) / counted if counted else 100.0
    print('\n%s, seed %d: %d mutants, %d did not build, %d listed as equivalent; killed %d of %d: %.1f%% '
          '(%d min)%s' % (scope, seed, len(mutants), len(by['unbuilt']), len(by['equivalent']), len(by['killed']),
                          counted, figure, (time.time() - started + 30) // 60,
                          '; %d tests failing before any change left out' % len(failing) if failing else ''))


if __name__ == '__main__':
    main()
