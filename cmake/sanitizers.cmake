# Sanitizer flags for the whole build (ZIBROTAN_SANITIZE).
