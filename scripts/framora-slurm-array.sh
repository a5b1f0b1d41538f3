#!/usr/bin/env bash
# One video per Slurm array task. Task N reads line N of LIST, saves that video's scene
# pictures in OUTPUT_ROOT/<video name>/ and writes the run's JSON line to
# OUTPUT_ROOT/results/line-<N>.jsonl, a file no other task writes. docs/cluster.md has the
# whole recipe: submitting, collecting the lines, rerunning the failed ones.
#
#   sbatch --array=1-N framora-slurm-array.sh LIST OUTPUT_ROOT [framora-cli extract options...]
#
# Array indices are line numbers counted from 1, so a rerun of lines 3 and 7 is
# --array=3,7. An array whose first index is 0 (--array=0-99) counts from 0: task 0 reads
# line 1.
#
# The record is framora-cli's own line when the video succeeded, and otherwise
#   {"exit_status":1,"line":3,"array_job_id":"4711","array_task_id":3,"video":"..."}
# with framora-cli's exit status (1: the video failed, 130: interrupted, 127: framora-cli not
# found). The script exits with the same status. It exits 2, writing no record, when it cannot
# run the video at all: wrong arguments, an unreadable list, a blank line, an index past the
# list's end.
#
# Each run's FFmpeg decodes on several threads while six writers encode pictures, so a task
# asks for four cores; see docs/cluster.md for sizing.
#SBATCH --job-name=framora
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=framora-%A_%a.log
set -uo pipefail

die() {
  printf 'framora-slurm-array: %s\n' "$*" >&2
  exit 2
}

# The text as a JSON string without its quotes: backslashes, quotes and control characters
# escaped. The list's text is only ever data: it is printed, never run.
json_text() {
  local text=$1 escaped='' char i
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  if [[ $text == *[[:cntrl:]]* ]]; then
    for ((i = 0; i < ${#text}; i++)); do
      char=${text:i:1}
      [[ $char == [[:cntrl:]] ]] && printf -v char '\\u%04x' "'$char"
      escaped+=$char
    done
    text=$escaped
  fi
  printf '%s' "$text"
}

(($# >= 2)) || die "usage: sbatch --array=1-N framora-slurm-array.sh LIST OUTPUT_ROOT [framora-cli extract options...]"
list=$1
output_root=$2
shift 2
[[ -f $list && -r $list ]] || die "cannot read the list of videos '$list'"

task=${SLURM_ARRAY_TASK_ID:-}
first=${SLURM_ARRAY_TASK_MIN:-1}
[[ $task =~ ^[0-9]+$ ]] || die "SLURM_ARRAY_TASK_ID is not set: submit with sbatch --array=1-N"
[[ $first =~ ^[0-9]+$ ]] || die "SLURM_ARRAY_TASK_MIN is not a number: '$first'"
line_number=$((10#$task + (10#$first == 0 ? 1 : 0)))

# Line N alone, without reading the rest of the list; a last line without its newline counts.
entry=()
mapfile -t -s $((line_number - 1)) -n 1 entry <"$list"
((${#entry[@]} == 1)) ||
  die "task $task asks for line $line_number, but '$list' ends before it (--array=1-N for a list of N lines)"
video=${entry[0]}
[[ $video =~ ^[[:space:]]*$ ]] && die "line $line_number of '$list' is blank"

results_dir=$output_root/results
mkdir -p -- "$results_dir" || die "cannot create '$results_dir'"
printf -v record '%s/line-%06d.jsonl' "$results_dir" "$line_number"

printf 'framora-slurm-array: task %s, line %d: %s\n' "$task" "$line_number" "$video" >&2
result=$(framora-cli extract -o "$output_root" --json "$@" -- "$video")
status=$?
if ((status != 0)); then
  printf -v result '{"exit_status":%d,"line":%d,"array_job_id":"%s","array_task_id":%d,"video":"%s"}' \
    "$status" "$line_number" "$(json_text "${SLURM_ARRAY_JOB_ID:-}")" "$((10#$task))" \
    "$(json_text "$video")"
fi

# Written whole or not at all: a rerun of the line replaces the record in one step.
partial=$record.partial-$HOSTNAME-$$
if ! { printf '%s\n' "$result" >"$partial" && mv -f -- "$partial" "$record"; }; then
  rm -f -- "$partial"
  die "cannot write '$record'"
fi
exit "$status"
