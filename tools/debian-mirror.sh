# Debian's main archive as apt on this machine reaches it, for debootstrap; sourced (bash):
#
#   debian_mirror    sets `mirror` to the first .../debian URI of apt's sources (deb822 URIs:
#                    or one-line deb entries), else http://deb.debian.org/debian
debian_mirror() {
  local sources=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
    /etc/apt/sources.list.d/*.list; do
    [ -f "${file}" ] && sources+=("${file}")
  done
  mirror=""
  if [ "${#sources[@]}" -ne 0 ]; then
    mirror=$(awk '
      /^[ \t]*URIs:/ { for (i = 2; i <= NF; i++) print $i }
      /^[ \t]*deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
      "${sources[@]}" | grep -E '/debian/?$' | head -n 1) || true
  fi
  mirror=${mirror:-http://deb.debian.org/debian}
}
