export const frameTexts = {
  close: '关闭',
};
