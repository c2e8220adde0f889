#!/usr/bin/env python3
"""Checks that the install step and the Debian package bring what the sources use.

Usage: check-deps.py SOURCE_DIR

- Every QML module that a view imports (client/, tests/qml), and every module
  those modules import in turn, comes from a package that scripts/install-deps.sh
  installs; for the views of the app (client/) it is also one the package depends on.
- The spell checker's dictionaries (the languages that
  SpellService::dictionaryNames names first, under /usr/share/hunspell) come
  from a package of the install step, and the interface's own language's
  from one the package depends on.
- Every program that the build, the scripts and the tests call (shell scripts,
  CMake files, the CPack generator in use, programs the C++ tests start) comes
  from a package that the install step installs.

A package counts as installed by the install step when it is listed there, is a
dependency (at any depth) of a listed package, or belongs to the base system
(Essential, plus apt). The same closure of the package's Depends field counts as
"named as a package dependency". Our own modules (Elvent.*) and the test data
under tests/qml/fixtures are skipped.
"""
import os
import re
import shutil
import subprocess
import sys

SRC = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
SKIP_DIRS = {".git", "build", "node_modules"}
problems = []


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def rel(path):
    return os.path.relpath(path, SRC) if path.startswith(SRC) else path


def files_under(top, suffix):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS]
        for name in filenames:
            if name.endswith(suffix):
                yield os.path.join(dirpath, name)


def run(*args):
    r = subprocess.run(args, capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


# ---------------------------------------------------------------- packages

def package_names(text):
    """Names out of a Debian relation field or a word list ("a (>= 1) | b, c")."""
    names = []
    for alt in re.split(r"[,|]", text):
        alt = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alt).strip()
        if alt:
            names.append(alt.split(":")[0])
    return names


def install_list():
    text = read(os.path.join(SRC, "scripts/install-deps.sh"))
    listed = set()
    block = re.search(r"^PACKAGES=\((.*?)^\)", text, re.S | re.M)
    if not block:
        problems.append("scripts/install-deps.sh: no PACKAGES=( ... ) list")
        return listed, {}
    for line in block.group(1).splitlines():
        listed.update(line.split("#", 1)[0].split())
    # `command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)`: the program may
    # come from elsewhere; the install step provides it when it is missing.
    guarded = {}
    for prog, pkgs in re.findall(r"command -v (\S+)[^\n|]*\|\|\s*PACKAGES\+=\(([^)]*)\)", text):
        guarded[prog] = pkgs.split()
        listed.update(pkgs.split())
    return listed, guarded


def package_depends():
    text = read(os.path.join(SRC, "packaging/CMakeLists.txt"))
    m = re.search(r"set\(CPACK_DEBIAN_PACKAGE_DEPENDS\s+\"([^\"]*)\"", text)
    if not m:
        problems.append("packaging/CMakeLists.txt: no CPACK_DEBIAN_PACKAGE_DEPENDS")
        return set()
    return set(package_names(m.group(1)))


def installed_packages():
    out = run("dpkg-query", "-W", "-f", "${Package}\t${db:Status-Status}\t${Essential}\t"
              "${Depends}\t${Pre-Depends}\t${Provides}\n") or ""
    deps, essential, provides = {}, set(), {}
    for line in out.splitlines():
        name, status, ess, dep, pre, prov = (line.split("\t") + [""] * 6)[:6]
        if status != "installed":
            continue
        alternatives = []
        for group in (dep + "," + pre).split(","):
            alts = package_names(group.replace("|", ","))
            if alts:
                alternatives.append(alts)
        deps[name] = alternatives
        if ess == "yes":
            essential.add(name)
        for p in package_names(prov):
            provides.setdefault(p, set()).add(name)
    return deps, essential, provides


DEPS, ESSENTIAL, PROVIDES = installed_packages()


def closure(roots):
    seen, todo = set(), list(roots)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        for alts in DEPS.get(p, []):
            for a in alts:
                for real in [a] + sorted(PROVIDES.get(a, ())):
                    if real in DEPS:
                        todo.append(real)
    return seen


LISTED, GUARDED = install_list()
INSTALLED_BY_STEP = closure(LISTED | ESSENTIAL | {"apt"})
PACKAGE_BRINGS = closure(package_depends())


def owner(path):
    """The package that ships a file, following symbolic links of the path."""
    candidates = [path]
    real = os.path.realpath(path)
    if real != path:
        candidates.append(real)
    # Debian's merged /usr: /bin/x may be registered as /usr/bin/x and back.
    for c in list(candidates):
        if c.startswith("/usr/"):
            candidates.append(c[4:])
        else:
            candidates.append("/usr" + c)
    for c in candidates:
        out = run("dpkg-query", "-S", c)
        if out:
            return out.split(":")[0].split(",")[0].strip()
    return None


# ---------------------------------------------------------------- QML modules

def qml_root():
    for query in (["qtpaths6", "--query", "QT_INSTALL_QML"], ["qmake6", "-query", "QT_INSTALL_QML"]):
        if shutil.which(query[0]):
            out = run(*query)
            if out and os.path.isdir(out.strip()):
                return out.strip()
    arch = (run("dpkg-architecture", "-qDEB_HOST_MULTIARCH") or "x86_64-linux-gnu").strip()
    return f"/usr/lib/{arch}/qt6/qml"


QML_ROOT = qml_root()
IMPORT = re.compile(r"^\s*import\s+([A-Za-z_][\w.]*)", re.M)


def qml_imports(path):
    return set(IMPORT.findall(read(path)))


def module_files(module_dir):
    """The module's QML files: its folder and sub-folders that are no module of
    their own; style variants ("+Material") are left out, they load only with
    that style, and so are the files for visual design tools ("designer")."""
    for dirpath, dirnames, filenames in os.walk(module_dir):
        dirnames[:] = [d for d in dirnames if not d.startswith("+") and d != "designer"
                       and not os.path.exists(os.path.join(dirpath, d, "qmldir"))]
        for name in filenames:
            if name.endswith(".qml"):
                yield os.path.join(dirpath, name)


def module_imports(module, module_dir):
    found = set()
    for line in read(os.path.join(module_dir, "qmldir")).splitlines():
        words = line.split()
        # "optional import" names platform styles that need not be there
        if len(words) >= 2 and words[0] in ("depends", "import"):
            found.add(words[1])
    for f in module_files(module_dir):
        found |= qml_imports(f)
    # A module's implementation part (Qt's ".impl"/".quickimpl" modules) is
    # loaded by its plugin at run time, not imported by name.
    for part in ("impl", "quickimpl"):
        if os.path.exists(os.path.join(QML_ROOT, *module.split("."), part, "qmldir")):
            found.add(module + "." + part)
    found.discard(module)
    return found


def check_qml(files, need_package):
    todo = []
    for f in files:
        for m in sorted(qml_imports(f)):
            todo.append((m, rel(f)))
    seen = set()
    while todo:
        module, via = todo.pop()
        if module in seen or module.split(".")[0] == "Elvent":
            continue
        seen.add(module)
        module_dir = os.path.join(QML_ROOT, *module.split("."))
        qmldir = os.path.join(module_dir, "qmldir")
        if not os.path.exists(qmldir):
            problems.append(f"QML module {module} (imported by {via}) is not installed: "
                            f"the install step lacks its package "
                            f"(Debian names such packages qml6-module-{module.lower().replace('.', '-')})")
            continue
        pkg = owner(qmldir)
        if pkg is None:
            problems.append(f"QML module {module} (imported by {via}): no package ships {qmldir}")
            continue
        if pkg not in INSTALLED_BY_STEP:
            problems.append(f"QML module {module} (imported by {via}) comes from {pkg}, "
                            f"which scripts/install-deps.sh does not install")
        if need_package and pkg not in PACKAGE_BRINGS:
            problems.append(f"QML module {module} (imported by {via}) comes from {pkg}, "
                            f"which the Debian package does not depend on (CPACK_DEBIAN_PACKAGE_DEPENDS)")
        for m in sorted(module_imports(module, module_dir)):
            todo.append((m, f"{module} ({rel(module_dir)})"))
    return seen


# ---------------------------------------------------------------- programs

SHELL_WORDS = set((run("bash", "-c", "compgen -b; compgen -k") or "").split())
# Words that only start a command: the program is the next word.
PREFIXES = {"exec", "env", "sudo", "nohup", "time", "command", "!", "then", "do", "else", "elif",
            "if", "while", "until", "timeout", "flock", "xargs"}
SEPARATORS = re.compile(r"&&|\|\||\$\(|[;|&(){}`]|\n")


def _substitution_end(text, i):
    """Index of the ")" closing the "(" at text[i]."""
    depth, j = 1, i + 1
    while j < len(text):
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c in "'\"":
            j = text.find(c, j + 1)
            if j < 0:
                return len(text)
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return j
        j += 1
    return len(text)


def shell_code(text):
    """The text with comments and quoted texts dropped (each quoted text becomes "_"),
    keeping the commands that double-quoted texts run ("$(...)")."""
    out, i, n = [], 0, len(text)
    at_word_start = True
    while i < n:
        c = text[i]
        if c == "\\":
            out.append(" ")
            i += 2
            continue
        if c == "#" and at_word_start:
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if c == "'":
            j = text.find("'", i + 1)
            out.append("_")
            i = n if j < 0 else j + 1
            at_word_start = False
            continue
        if c == '"':
            out.append("_")
            i += 1
            while i < n and text[i] != '"':
                if text[i] == "\\":
                    i += 2
                    continue
                if text.startswith("$(", i) and not text.startswith("$((", i):
                    end = _substitution_end(text, i + 1)
                    out.append(" ; " + shell_code(text[i + 2:end]) + " ; ")
                    i = end + 1
                    continue
                i += 1
            i += 1
            at_word_start = False
            continue
        out.append(c)
        at_word_start = c.isspace() or c in ";|&(){}`"
        i += 1
    return "".join(out)


def shell_programs(path):
    text = read(path)
    functions = set(re.findall(r"^\s*([\w-]+)\s*\(\)", text, re.M))
    programs = set(re.findall(r"command -v ([\w.+-]+)", text))
    text = re.sub(r"<<-?\s*['\"]?(\w+)['\"]?.*?^\s*\1\s*$", "", text, flags=re.S | re.M)  # here-documents
    text = shell_code(text.replace("\\\n", " "))
    text = re.sub(r"(^|[\s;&|])\w+\+?=\((.*?)\)", r"\1", text, flags=re.S | re.M)  # arrays
    text = re.sub(r"\$\{[^}]*\}|\$\(\([^)]*\)\)", "_", text)           # expansions, arithmetic
    for segment in SEPARATORS.split(text):
        words = segment.split()
        # "$SUDO apt-get ...": the program is the word after the variable
        while words and (words[0] in PREFIXES or re.match(r"^\w+=", words[0])
                         or (re.fullmatch(r"\$\w+", words[0]) and len(words) > 1)
                         or (words[0].startswith("-") and len(words) > 1)):
            if words[0] == "env" and len(words) > 2 and words[1] == "-u":
                words = words[3:]
                continue
            if words[0] in ("flock", "timeout") and len(words) > 1:
                words = words[2:] if words[0] == "timeout" else words[1:]
                if words and words[0].isdigit():  # flock 9 / flock FD
                    words = words[1:]
                continue
            words = words[1:]
        if not words:
            continue
        w = words[0]
        if not re.fullmatch(r"[A-Za-z][\w.+-]*", w) or w in SHELL_WORDS or w in functions:
            continue
        programs.add(w)
    shebang = re.match(r"#!\s*(\S+)(?:\s+(\S+))?", read(path))
    if shebang:
        programs.add(os.path.basename(shebang.group(2) if shebang.group(1).endswith("/env") else shebang.group(1)))
    return programs


def cmake_programs(path):
    text = re.sub(r"#.*", "", read(path))
    programs = set()
    for args in re.findall(r"find_program\s*\(([^)]*)\)", text, re.I):
        words = args.split()
        names = words[1:]
        if "NAMES" in words:
            names = words[words.index("NAMES") + 1:]
        for n in names:
            if n.isupper() or n.startswith("$"):
                break
            programs.add(n)
    for w in re.findall(r"\bCOMMAND\s+\"?([^\s\"$)]+)", text):
        if "/" not in w and not w.startswith("$"):
            programs.add(w)
    return programs


def cpp_programs(path):
    text = read(path)
    # Programs named where a process starts: findExecutable, setProgram, or
    # start(program, arguments) (a one-argument start() such as a listener's
    # takes no program).
    found = set(re.findall(r"(?:findExecutable|setProgram)\(\s*QStringLiteral\(\"([\w.+-]+)\"", text))
    found |= set(re.findall(r"\.start\(\s*QStringLiteral\(\"([\w.+-]+)\"\)\s*,", text))
    found |= set(os.path.basename(p) for p in re.findall(r"\"((?:/usr)?/s?bin/[\w.+-]+)\"", text))
    return found


def check_programs(sources):
    built = set()  # targets of our own build (elvent, tst_*...) are no system programs
    for f in files_under(SRC, "CMakeLists.txt"):
        built |= set(re.findall(r"add_executable\(\s*([\w-]+)", read(f)))
        built |= set(re.findall(r"qt_add_executable\(\s*([\w-]+)", read(f)))
    calls = {}
    for f, progs in sources:
        for p in progs:
            calls.setdefault(p, f)
    for prog, via in sorted(calls.items()):
        if prog in built:
            continue
        # Every copy on PATH: a machine may carry its own build in front of the package's.
        paths = [os.path.join(d, prog) for d in os.environ.get("PATH", "").split(":")
                 if d and os.access(os.path.join(d, prog), os.X_OK) and not os.path.isdir(os.path.join(d, prog))]
        if not paths:
            problems.append(f"program {prog} (called by {via}) is not installed: the install step lacks its package")
            continue
        owners = [o for o in (owner(p) for p in paths) if o]
        path = paths[0]
        pkg = next((o for o in owners if o in INSTALLED_BY_STEP), owners[0] if owners else None)
        if pkg is None:
            if prog in GUARDED:
                continue  # the machine's own build; the install step brings it where it is missing
            problems.append(f"program {prog} (called by {via}) is at {path}, which no package ships")
        elif pkg not in INSTALLED_BY_STEP:
            problems.append(f"program {prog} (called by {via}) comes from {pkg}, "
                            f"which scripts/install-deps.sh does not install")
    return calls


def cpack_generator_programs():
    """Programs of the CPack generators the package is made with (CMake's own
    module for each generator, e.g. CPackDeb.cmake for DEB)."""
    text = read(os.path.join(SRC, "packaging/CMakeLists.txt"))
    modules = (run("cmake", "--system-information") or "")
    root = re.search(r'CMAKE_ROOT "([^"]+)"', modules)
    progs = []
    for gen in re.findall(r"set\(CPACK_GENERATOR\s+([^)]+)\)", text):
        for g in gen.split():
            name = {"DEB": "Deb", "RPM": "RPM"}.get(g, g)
            path = os.path.join(root.group(1) if root else "/usr/share/cmake", "Modules/Internal/CPack",
                                f"CPack{name}.cmake")
            if os.path.exists(path):
                progs.append((path, cmake_programs(path)))
            else:
                problems.append(f"CPack generator {g}: {path} not found (is cmake installed?)")
    return progs


# ---------------------------------------------------------------- dictionaries

def check_dictionaries():
    """French is the interface's language (the package depends on its
    dictionary); English is the fallback (the install step brings it)."""
    checked = 0
    for name, need_package in (("fr_FR", True), ("en_US", False)):
        for ext in (".aff", ".dic"):
            path = f"/usr/share/hunspell/{name}{ext}"
            checked += 1
            if not os.path.exists(path):
                problems.append(f"dictionary {path} is not installed: the install step lacks its package")
                continue
            pkg = owner(path)
            if pkg is None:
                problems.append(f"dictionary {path}: no package ships it")
            elif pkg not in INSTALLED_BY_STEP:
                problems.append(f"dictionary {path} comes from {pkg}, which scripts/install-deps.sh does not install")
            elif need_package and pkg not in PACKAGE_BRINGS:
                problems.append(f"dictionary {path} comes from {pkg}, which the package's Depends does not name")
    return checked


def main():
    app_views = [f for f in files_under(os.path.join(SRC, "client"), ".qml")]
    # Files under tests/qml/fixtures are test data (one imports a module that
    # exists nowhere, on purpose), not views.
    test_views = [f for f in files_under(os.path.join(SRC, "tests/qml"), ".qml")
                  if "/fixtures/" not in os.path.relpath(f, SRC).replace(os.sep, "/") + "/"]
    app_modules = check_qml(app_views, need_package=True)
    test_modules = check_qml(test_views, need_package=False)

    sources = []
    cmake_files = list(files_under(SRC, "CMakeLists.txt")) + list(files_under(os.path.join(SRC, "cmake"), ".cmake"))
    scripts = set(files_under(os.path.join(SRC, "scripts"), ".sh"))
    if os.path.exists(os.path.join(SRC, ".ci/run")):
        scripts.add(os.path.join(SRC, ".ci/run"))
    for f in files_under(os.path.join(SRC, "scripts"), ".py"):
        scripts.add(f)
    for f in cmake_files:
        sources.append((rel(f), cmake_programs(f)))
        # the scripts the build and the tests run
        for s in re.findall(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/([\w./-]+\.(?:sh|py))", read(f)):
            scripts.add(os.path.join(os.path.dirname(f), s))
    for f in sorted(scripts):
        if f.endswith(".py"):
            shebang = re.match(r"#!\s*\S*env\s+(\S+)|#!\s*(\S+)", read(f))
            sources.append((rel(f), {os.path.basename(shebang.group(1) or shebang.group(2))} if shebang else set()))
        else:
            sources.append((rel(f), shell_programs(f)))
    for top in ("tests", "tools/devinstance"):
        for f in list(files_under(os.path.join(SRC, top), ".cpp")):
            sources.append((rel(f), cpp_programs(f)))
    sources += [(rel(p), s) for p, s in cpack_generator_programs()]
    calls = check_programs(sources)
    dictionaries = check_dictionaries()

    print(f"{len(app_modules)} QML modules for the app, {len(test_modules)} for the tests, "
          f"{len(calls)} programs, {dictionaries} dictionary files checked")
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


sys.exit(main())
