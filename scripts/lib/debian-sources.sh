# Sourced by the scripts that cross-build third-party code for Windows.
# fetch_debian_sources WORK PACKAGE...: the Debian 12 source packages, unpacked under
# WORK/src, fetched by an apt with a source list and state of its own under WORK/apt
# (the system's apt configuration is left as it is). Done once: WORK/fetched marks it.
# The caller defines fail().

fetch_debian_sources() {
  local work=$1
  shift
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  local tool
  for tool in apt-get dpkg-source; do
    command -v "$tool" >/dev/null 2>&1 ||
      fail "$tool is not installed (scripts/deps.sh windows installs it)"
  done
  [ -f "$keyring" ] || fail "$keyring is missing (package debian-archive-keyring)"
  [ -f "$work/fetched" ] && return 0

  local apt_dir=$work/apt
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
                  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
                  -o "Dir::State::Lists=$apt_dir/lists"
                  -o "Dir::Cache=$apt_dir/cache")
  # As root apt would hand the downloads to its _apt user, who cannot write here.
  [ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

  # The Debian mirror and bookworm suites that the system's apt already uses; the
  # origin is known once the system's apt has fetched its lists.
  repos() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Target-Of: deb' "$@" |
      awk '$2 ~ /^bookworm(-[a-z]+)?$/' | sort -u
  }
  local repos
  repos=$(repos 'Origin: Debian')
  [ -n "$repos" ] || repos=$(repos)
  if [ -z "$repos" ]; then
    # A fresh machine whose apt lists are empty.
    echo "$(basename "$0"): the system's apt lists are empty; running apt-get update"
    if [ "$(id -u)" -eq 0 ]; then
      apt-get update -qq || true
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo apt-get update -qq || true
    fi
    repos=$(repos 'Origin: Debian')
    [ -n "$repos" ] || repos=$(repos)
  fi
  [ -n "$repos" ] || fail "no Debian bookworm repository in the system's apt sources"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local uri suite
  while read -r uri suite; do
    echo "deb-src [signed-by=$keyring] $uri $suite main"
  done <<<"$repos" >"$apt_dir/sources.list"

  echo "$(basename "$0"): fetching the sources of $*"
  local log=$work/fetch.log
  apt-get "${apt_opts[@]}" update >"$log" 2>&1 ||
    { cat "$log" >&2; fail "apt-get update with $apt_dir/sources.list failed"; }
  rm -rf "$work/src"
  mkdir -p "$work/src"
  (cd "$work/src" && apt-get "${apt_opts[@]}" source "$@") >>"$log" 2>&1 ||
    { cat "$log" >&2; fail "apt-get source $* failed"; }
  touch "$work/fetched"
}

# debian_source_dir WORK PACKAGE FILE: the unpacked source folder of PACKAGE under
# WORK/src (the one holding FILE).
debian_source_dir() {
  find "$1/src" -mindepth 2 -maxdepth 2 -path "*/$2-*/$3" -printf '%h\n' | head -n 1
}
