# Font files the interface serves under /fonts/, taken at build time from the npm font package
# (installed by scripts/install-deps.sh) so that nothing is copied into the source tree.
# Each entry is "served-path=source-path", the source path relative to the project root.
set(VS_UI_FONT_PACKAGE "node_modules/@fontsource/ibm-plex-sans-arabic")
set(VS_UI_EXTRA
  "fonts/plex-arabic-400.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-arabic-400-normal.woff2"
  "fonts/plex-arabic-600.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-arabic-600-normal.woff2"
  "fonts/plex-arabic-700.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-arabic-700-normal.woff2"
  "fonts/plex-latin-400.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-latin-400-normal.woff2"
  "fonts/plex-latin-600.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-latin-600-normal.woff2"
  "fonts/plex-latin-700.woff2=${VS_UI_FONT_PACKAGE}/files/ibm-plex-sans-arabic-latin-700-normal.woff2"
  # The font's licence (SIL Open Font License 1.1) travels with the font files.
  "fonts/LICENSE.txt=${VS_UI_FONT_PACKAGE}/LICENSE"
)
