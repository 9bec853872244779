// The silent update check that boot schedules last. The updates module supplies the real check;
// until it is wired in here, scheduling does nothing.
export function scheduleUpdateCheck(): void {}
