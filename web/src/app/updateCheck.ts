// The silent update check that boot schedules last.
export { scheduleUpdateCheck } from '../update';
